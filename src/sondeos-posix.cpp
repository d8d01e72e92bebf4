#include "sondeos-posix.h"

#include "mensajes.h"
#include "senales-posix.h"
#include "ventana-posix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Seconds that one run of the ping utility may take.
constexpr int limiteping = 10;

// Console output held at most while the console is full; beyond it the check
// waits, still tending the probes and the signals.
constexpr std::size_t maxpendiente = 65536;

// Longest wait of one round when an end can only be seen by looking for it.
constexpr int miradacorta = 10;

// Seconds between two drawings of the status line at most.
constexpr double pasoavance = 0.1;

// Pieces of a probe's output read in one round of the loop.
constexpr int piezasronda = 16;

// Threads that start a sweep's probes. Each start waits some hundred
// microseconds while its child executes the utility; three overlap enough
// of those waits to keep the loop busy with the probes that run.
constexpr std::size_t hilosarranque = 3;

// Marks every descriptor above the standard ones close-on-exec, whoever opened
// it; false where the system cannot. A child that has only to execute then
// leaves them to the kernel, after its parent has been let go.
bool marcarheredados() {
#ifdef SYS_close_range
    return syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
#else
    return false;
#endif
}

} // namespace

double ahora() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::size_t Sondeos::Estado::corriendo() const {
    std::size_t n = 0;
    for (const Plaza& p : plazas) {
        n += p.fase == Fase::corriendo;
    }
    return n;
}

void Sondeos::Estado::acabar(Plaza* p) {
    p->sondeo.acabar();
    p->fase = Fase::terminado;
    ++acabados;
    respondidos += ping::respondio(p->sondeo.recuento, p->sondeo.final);
}

void Sondeos::Estado::detener(Plaza* p, ping::Final como) {
    p->sondeo.detener(como);
    p->fase = Fase::terminado;
    ++acabados;
}

void Sondeos::Estado::mostrar() {
    double t = ahora();
    if (avance == nullptr || t < redibujo) {
        return;
    }
    std::string linea = mensajes::avance(acabados + avance->sinsondeo, avance->total, respondidos);
    if (linea != mostrada || !consola.visible()) {
        redibujo = t + pasoavance;
        consola.dibujar(linea);
        mostrada = linea;
    }
}

void Sondeos::Estado::matartodos() {
    if (arranques != nullptr) {
        tomararrancados(arranques->esperartodos());
    }
    for (Plaza& p : plazas) {
        if (p.fase == Fase::corriendo) {
            detener(&p, ping::Final::agotado);
        } else if (p.fase == Fase::pendiente) {
            p.sondeo.final = ping::Final::noarranca;
            p.fase = Fase::terminado;
        }
    }
}

void Sondeos::Estado::interrumpir(int senal) {
    matartodos();
    consola.apartar();
    relanzar(senal, &anterior);
}

void Sondeos::Estado::atender(double maxespera) {
    std::vector<pollfd> fds;
    std::vector<Plaza*> de;
    if (senales >= 0) {
        fds.push_back({senales, POLLIN, 0});
        de.push_back(nullptr);
    }
    if (consola.pendientes() > 0) {
        fds.push_back({STDOUT_FILENO, POLLOUT, 0});
        de.push_back(nullptr);
    }
    int aviso = arranques != nullptr ? arranques->aviso() : -1;
    if (aviso >= 0) {
        fds.push_back({aviso, POLLIN, 0});
        de.push_back(nullptr);
    }
    double t = ahora();
    double hasta = t + maxespera;
    bool mirar = senales < 0;
    for (Plaza& p : plazas) {
        if (p.fase != Fase::corriendo) {
            continue;
        }
        hasta = p.plazo < hasta ? p.plazo : hasta;
        if (p.sondeo.tubo >= 0) {
            fds.push_back({p.sondeo.tubo, POLLIN, 0});
            de.push_back(&p);
        }
        if (p.sondeo.proceso >= 0) {
            fds.push_back({p.sondeo.proceso, POLLIN, 0});
            de.push_back(&p);
        } else {
            mirar = true;
        }
    }
    if (negativa.error != 0 && corriendo() == 0 && negativa.reintento < hasta) {
        hasta = negativa.reintento;
    }
    double resta = hasta - t;
    int espera = resta > 0 ? static_cast<int>(resta * 1000) + 1 : 0;
    if (mirar && espera > miradacorta) {
        espera = miradacorta;
    }
    // The status line follows the probes that end within its step.
    const int pasomostrar = static_cast<int>(pasoavance * 1000);
    if (avance != nullptr && espera > pasomostrar) {
        espera = pasomostrar;
    }
    int listos = poll(fds.data(), fds.size(), espera);
    if (listos < 0) {
        listos = 0;
    }
    if (int senal = tomarsenal(senales, listos > 0 && senales >= 0 && fds[0].revents != 0)) {
        interrumpir(senal);
    }
    std::vector<Plaza*> salidos;
    for (std::size_t i = 0; listos > 0 && i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        if (fds[i].fd == STDOUT_FILENO && de[i] == nullptr) {
            if (!consola.escribir()) {
                interrumpir(SIGPIPE);
            }
        } else if (fds[i].fd == aviso && de[i] == nullptr) {
            tomararrancados(arranques->tomar());
        } else if (de[i] != nullptr && fds[i].fd == de[i]->sondeo.tubo) {
            de[i]->sondeo.leer(piezasronda);
        } else if (de[i] != nullptr && fds[i].fd == de[i]->sondeo.proceso) {
            salidos.push_back(de[i]);
        }
    }
    for (Plaza* p : salidos) {
        acabar(p);
    }
    t = ahora();
    for (Plaza& p : plazas) {
        if (p.fase != Fase::corriendo) {
            continue;
        }
        // A bound ends only a probe still running: one that ended while
        // nobody looked is judged on what it printed.
        bool salido = (p.sondeo.proceso < 0 || t >= p.plazo) && p.sondeo.salido();
        if (salido) {
            acabar(&p);
        } else if (t >= p.plazo) {
            detener(&p, ping::Final::agotado);
        }
    }
    arrancarpendientes();
    mostrar();
}

Sondeos::Sondeos(std::size_t ventana, int limite) : estado(new Estado{}) {
    std::fflush(stdout);
    Estado& e = *estado;
    e.plazas.resize(cabida(ventana));
    e.limite = limite > 0 ? limite : limiteping;
    e.nulo = open("/dev/null", O_RDONLY | O_CLOEXEC);
    e.marcados = marcarheredados();
    e.hayignoradas = senalesignoradas(&e.ignoradas);
    e.senales = retenersenales(&e.anterior);
    // A sweep starts its probes on threads of its own, as many as keep the
    // loop busy; a single probe is started where it is asked for.
    std::size_t hilos = e.plazas.size() / 2 < hilosarranque ? e.plazas.size() / 2 : hilosarranque;
    if (hilos > 0 && e.nulo >= 0) {
        e.arranques = std::make_unique<Arranques>(hilos, e.nulo, e.marcados,
                                                  e.hayignoradas ? &e.ignoradas : nullptr);
        if (e.arranques->aviso() < 0) {
            e.arranques.reset();
        }
    }
}

Sondeos::~Sondeos() {
    estado->matartodos();
    estado->arranques.reset();
    vaciar();
    cerrar(&estado->senales);
    cerrar(&estado->nulo);
    sigprocmask(SIG_SETMASK, &estado->anterior, nullptr);
}

std::size_t Sondeos::ventana() const {
    return estado->plazas.size();
}

// The list's bytes and the console's are the same text here.
int Sondeos::lanzar(const char* host, Texto) {
    Estado& e = *estado;
    std::size_t n = 0;
    while (e.plazas[n].fase != Fase::libre) {
        ++n;
    }
    Plaza& p = e.plazas[n];
    p = Plaza{};
    p.fase = Fase::pendiente;
    p.orden = ++e.pedidos;
    std::snprintf(p.sondeo.host, sizeof p.sondeo.host, "%s", host);
    e.arrancarpendientes();
    // Every thread busy: the probe waits for the start that ends first, a
    // matter of the time that a start takes, so that it has started or has
    // been refused when this returns.
    while (p.fase == Fase::pendiente && e.arranques != nullptr && e.negativa.error == 0) {
        e.tomararrancados(e.arranques->esperaruno());
        e.arrancarpendientes();
    }
    return static_cast<int>(n);
}

std::string Sondeos::tomar(int n) {
    Plaza& p = estado->plazas[static_cast<std::size_t>(n)];
    while (p.fase != Fase::terminado) {
        estado->atender(estado->limite);
    }
    std::string informe =
        ping::informeping(p.sondeo.host, p.sondeo.recuento, p.sondeo.final, estado->limite);
    p = Plaza{};
    return informe;
}

// A short round: long enough not to spin, short enough that the wait it
// serves notices at once when it may go on.
void Sondeos::atender() {
    estado->atender(0.01);
}

void Sondeos::imprimir(const char* texto) {
    estado->consola.poner(texto);
    if (!estado->consola.despachar()) {
        estado->interrumpir(SIGPIPE);
    }
    while (estado->consola.pendientes() > maxpendiente) {
        estado->atender(estado->limite);
    }
}

void Sondeos::vaciar() {
    while (estado->consola.pendientes() > 0) {
        estado->atender(estado->limite);
    }
    estado->consola.apartar();
}

void Sondeos::matartodos() {
    estado->matartodos();
}

void Sondeos::mostraravance(const Avance* avance) {
    estado->avance = avance;
}

void Sondeos::apartaravance() {
    estado->consola.apartar();
}

} // namespace platform
