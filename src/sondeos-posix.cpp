#include "sondeos-posix.h"

#include "adaptadores.h"
#include "mensajes.h"
#include "senales-posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Seconds that one run of the ping utility may take.
constexpr int limiteping = 10;

// Probes in flight at most in a sweep, where the machine allows it. Wider,
// the starts no longer keep pace with the probes that end (bench/run).
constexpr std::size_t techo = 4096;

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
// leaves them to the kernel, after its parent has been let go. Before Linux
// 5.11 (close_range(2): CLOSE_RANGE_CLOEXEC) each one that /proc/self/fd
// lists is marked: a child's own closing loop only reaches the descriptor
// limit, and one inherited above it would reach ping.
bool marcarheredados() {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return true;
    }
#endif
    bool todos = true;
    bool entero = cadaabierto([&todos](int fd) {
        // One closed since it was listed needs no mark.
        int banderas = fd >= 3 ? fcntl(fd, F_GETFD) : -1;
        if (banderas >= 0 && (banderas & FD_CLOEXEC) == 0 &&
            fcntl(fd, F_SETFD, banderas | FD_CLOEXEC) != 0) {
            todos = false;
        }
    });
    return entero && todos;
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

std::size_t Sondeos::Estado::vecinos() const {
    std::size_t n = 0;
    for (const Plaza& p : plazas) {
        n += p.enlace && (p.fase == Fase::corriendo || p.fase == Fase::arrancando);
    }
    return n;
}

// The test suite and the bench hold the window narrower through
// DIAGRED_VENTANA, to compare; nothing else sets it.
std::size_t maxventana() {
    const char* pedido = std::getenv("DIAGRED_VENTANA");
    char* fin = nullptr;
    unsigned long n = pedido != nullptr ? std::strtoul(pedido, &fin, 10) : 0;
    return n > 0 && n < techo && fin != nullptr && *fin == '\0' ? n : techo;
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

void Sondeos::Estado::decirtope() {
    if (dicho || !medida.subible) {
        return;
    }
    dicho = true;
    consola.apartar();
    mensajes::ventanacorta(medida.plazas, medida.tope == Tope::descriptores, medida.limite);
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
    std::size_t n = 0;
    auto poner = [this, &n](int fd, short eventos, Plaza* p) {
        sondeados[n] = {fd, eventos, 0};
        de[n++] = p;
    };
    if (senales >= 0) {
        poner(senales, POLLIN, nullptr);
    }
    if (consola.pendientes() > 0) {
        poner(STDOUT_FILENO, POLLOUT, nullptr);
    }
    int aviso = arranques != nullptr ? arranques->aviso() : -1;
    if (aviso >= 0) {
        poner(aviso, POLLIN, nullptr);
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
            poner(p.sondeo.tubo, POLLIN, &p);
        }
        if (p.sondeo.proceso >= 0) {
            poner(p.sondeo.proceso, POLLIN, &p);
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
    int listos = poll(sondeados.data(), n, espera);
    // poll(2) refuses more descriptors than the descriptor limit, which may
    // have been lowered under the running set (prlimit): the first ones (the
    // signals, the console, the starts' wake-up, then the probes in order) are
    // waited on, and every probe is looked at after a short wait.
    bool todos = true;
    if (listos < 0 && errno == EINVAL) {
        rlimit l{};
        nfds_t cabe = getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < n
                          ? static_cast<nfds_t>(l.rlim_cur)
                          : 0;
        todos = false;
        listos = poll(sondeados.data(), cabe, espera < miradacorta ? espera : miradacorta);
    }
    if (listos < 0) {
        listos = 0;
    }
    if (int senal = tomarsenal(senales, listos > 0 && senales >= 0 && sondeados[0].revents != 0)) {
        interrumpir(senal);
    }
    std::size_t nsalidos = 0;
    for (std::size_t i = 0; listos > 0 && i < n; ++i) {
        const pollfd& f = sondeados[i];
        if (f.revents == 0) {
            continue;
        }
        if (f.fd == STDOUT_FILENO && de[i] == nullptr) {
            if (!consola.escribir()) {
                interrumpir(SIGPIPE);
            }
        } else if (f.fd == aviso && de[i] == nullptr) {
            tomararrancados(arranques->tomar());
        } else if (de[i] != nullptr && f.fd == de[i]->sondeo.tubo) {
            de[i]->sondeo.leer(piezasronda);
        } else if (de[i] != nullptr && f.fd == de[i]->sondeo.proceso) {
            salidos[nsalidos++] = de[i];
        }
    }
    for (std::size_t i = 0; i < nsalidos; ++i) {
        acabar(salidos[i]);
    }
    t = ahora();
    for (Plaza& p : plazas) {
        if (p.fase != Fase::corriendo) {
            continue;
        }
        // A bound ends only a probe still running: one that ended while
        // nobody looked is judged on what it printed.
        bool salido = (p.sondeo.proceso < 0 || !todos || t >= p.plazo) && p.sondeo.salido();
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
    Comun& c = e.comun;
    // The window may hold as many descriptors as the hard limit lets this
    // program have; ping gets the limit it would have had.
    c.devolver = subirdescriptores(&c.ficheros);
    e.medida = medirventana(ventana, static_cast<long>(hilosarranque + 1));
    e.plazas.resize(e.medida.plazas);
    // What each round waits on, made whole now, so that the memory of a sweep
    // is the window's, however many of its probes run: two descriptors for
    // each probe, and the signals, the console and the starts.
    e.sondeados.resize(2 * e.plazas.size() + 3);
    e.de.resize(e.sondeados.size());
    e.salidos.resize(e.plazas.size());
    e.limite = limite > 0 ? limite : limiteping;
    c.nulo = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // A sweep starts its probes on threads of its own, as many as keep the
    // loop busy; a single probe is started where it is asked for.
    std::size_t hilos = e.plazas.size() / 2 < hilosarranque ? e.plazas.size() / 2 : hilosarranque;
    // Each starter's descriptor is opened now, among the lowest: a child
    // keeps those below them all.
    c.tope = c.nulo + 1;
    for (std::size_t i = 0; i <= hilos; ++i) {
        e.lanzadores.push_back(std::make_unique<Lanzador>(c.nulo));
        c.tope = std::max(c.tope, e.lanzadores.back()->hueco + 1);
    }
    c.marcados = marcarheredados();
    c.ignoradas = senalesignoradas(&e.ignoradas) ? &e.ignoradas : nullptr;
    e.senales = retenersenales(&e.anterior);
    if (hilos > 0 && c.nulo >= 0) {
        std::vector<Lanzador*> suyos;
        for (std::size_t i = 1; i < e.lanzadores.size(); ++i) {
            suyos.push_back(e.lanzadores[i].get());
        }
        e.arranques = std::make_unique<Arranques>(suyos, &c);
        if (e.arranques->aviso() < 0) {
            e.arranques.reset();
        }
    }
    // Only a window wider than the neighbour table's bound needs the routes;
    // a single probe needs neither.
    e.maxenlace = e.plazas.size() > 1 ? vecindad::maxenlace(umbralvecinos()) : e.plazas.size();
    if (e.maxenlace < e.plazas.size()) {
        e.rutas = red::leerrutas();
    }
}

Sondeos::~Sondeos() {
    estado->matartodos();
    estado->arranques.reset();
    vaciar();
    cerrar(&estado->senales);
    estado->lanzadores.clear();
    cerrar(&estado->comun.nulo);
    if (estado->comun.devolver) {
        devolverdescriptores(estado->comun.ficheros);
    }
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
    if (e.pedidos > e.plazas.size()) {
        e.decirtope();
    }
    p.enlace = e.maxenlace < e.plazas.size() &&
               vecindad::alcance(e.rutas, host) == vecindad::Alcance::enlace;
    std::snprintf(p.sondeo.host, sizeof p.sondeo.host, "%s", host);
    e.arrancarpendientes();
    // Every thread busy: the probe waits for the start that ends first, a
    // matter of the time that a start takes, so that it has started or has
    // been refused when this returns. One held back by the neighbour table's
    // bound starts once an on-link probe has ended.
    while (p.fase == Fase::pendiente && e.arranques != nullptr && e.negativa.error == 0 &&
           !(p.enlace && e.vecinos() >= e.maxenlace)) {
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
