#include "sondeos-posix.h"

#include "senales-posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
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

// Pieces of a probe's output read in one round of the loop.
constexpr int piezasronda = 16;

// Threads that start a sweep's probes. Each start waits some hundred
// microseconds while its child executes the utility; three overlap enough
// of those waits to keep the loop busy with the probes that run.
constexpr std::size_t hilosarranque = 3;

} // namespace

void Sondeos::Estado::acabar(Plaza* p) {
    p->sondeo.acabar();
    p->fase = Fase::terminado;
    contar(p->sondeo);
}

void Sondeos::Estado::detener(Plaza* p, ping::Final como) {
    p->sondeo.detener(como);
    p->fase = Fase::terminado;
    contar(p->sondeo);
}

// Judged as its verdict will be: by the tail of the report it gives.
void Sondeos::Estado::contar(const Sondeo& s) {
    if (progreso != nullptr) {
        progreso->acabado(ping::juzgar(ping::informeping(s.host, s.recuento, s.final, limite)));
    }
}

void Sondeos::Estado::decirtope() {
    if (dicho || !medida.subible) {
        return;
    }
    dicho = true;
    mensajes::ventanacorta(medida.plazas, medida.tope == Tope::descriptores, medida.limite);
}

void Sondeos::Estado::mostrar() {
    if (progreso == nullptr) {
        return;
    }
    std::string linea = progreso->dibujar(ahora(), consola.visible());
    if (!linea.empty()) {
        consola.dibujar(linea);
    }
}

void Sondeos::Estado::matartodos() {
    arranques->tomartodos();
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
    morirdesenal(senal, &anterior);
}

void Sondeos::Estado::atender(double maxespera) {
    vigia.empezar();
    auto poner = [this](int fd, short eventos, Plaza* p) { vigia.poner(fd, eventos, p); };
    if (senales >= 0) {
        poner(senales, POLLIN, nullptr);
    }
    if (consola.pendientes() > 0) {
        poner(STDOUT_FILENO, POLLOUT, nullptr);
    }
    int aviso = arranques->aviso();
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
    hasta = arranques->hasta(hasta);
    double resta = hasta - t;
    int espera = resta > 0 ? static_cast<int>(resta * 1000) + 1 : 0;
    if (mirar && espera > miradacorta) {
        espera = miradacorta;
    }
    // The status line follows the probes that end within its step.
    const int pasomostrar = static_cast<int>(progreso::paso * 1000);
    if (progreso != nullptr && espera > pasomostrar) {
        espera = pasomostrar;
    }
    // Past the descriptor limit, the first ones (the signals, the console,
    // the starts' wake-up, then the probes in order) are waited on, and every
    // probe is looked at after a short wait.
    int listos = vigia.esperar(espera, miradacorta);
    bool todos = vigia.todos();
    if (int senal =
            tomarsenal(senales, listos > 0 && senales >= 0 && vigia.descriptor(0).revents != 0)) {
        interrumpir(senal);
    }
    std::size_t nsalidos = 0;
    for (std::size_t i = 0; listos > 0 && i < vigia.cuantos(); ++i) {
        const pollfd& f = vigia.descriptor(i);
        Plaza* de = vigia.de(i);
        if (f.revents == 0) {
            continue;
        }
        if (f.fd == STDOUT_FILENO && de == nullptr) {
            if (!consola.escribir()) {
                interrumpir(SIGPIPE);
            }
        } else if (f.fd == aviso && de == nullptr) {
            arranques->tomar();
        } else if (de != nullptr && f.fd == de->sondeo.tubo) {
            de->sondeo.leer(piezasronda);
        } else if (de != nullptr && f.fd == de->sondeo.proceso) {
            salidos[nsalidos++] = de;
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
    arranques->pendientes();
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
    e.vigia = Vigia(2 * e.plazas.size() + 3);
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
        e.arrancadores.push_back(std::make_unique<Arrancador>(c.nulo));
        c.tope = std::max(c.tope, e.arrancadores.back()->hueco + 1);
    }
    c.marcados = marcarheredados();
    c.ignoradas = senalesignoradas(&e.ignoradas) ? &e.ignoradas : nullptr;
    e.senales = retenersenales(&e.anterior);
    std::unique_ptr<Hilos> suyos;
    if (hilos > 0 && c.nulo >= 0) {
        std::vector<Arrancador*> dados;
        for (std::size_t i = 1; i < e.arrancadores.size(); ++i) {
            dados.push_back(e.arrancadores[i].get());
        }
        suyos = std::make_unique<Hilos>(dados, &c);
        if (suyos->aviso() < 0) {
            suyos.reset();
        }
    }
    // Only a window wider than the neighbour table's bound needs the routes;
    // a single probe needs neither.
    std::size_t maxenlace =
        e.plazas.size() > 1 ? vecindad::maxenlace(umbralvecinos()) : e.plazas.size();
    e.arranques = std::make_unique<Arranques>(
        &e.plazas, &c, e.arrancadores.front().get(), std::move(suyos), e.limite, maxenlace,
        Arranques::Fin{[&e](Plaza* p) { e.contar(p->sondeo); }, [&e](Plaza* p) { e.acabar(p); }});
}

Sondeos::~Sondeos() {
    estado->matartodos();
    estado->arranques->cerrar();
    vaciar();
    cerrar(&estado->senales);
    estado->arrancadores.clear();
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
    p.enlace = e.arranques->deenlace(host);
    std::snprintf(p.sondeo.host, sizeof p.sondeo.host, "%s", host);
    e.arranques->pendientes();
    // Every thread busy: the probe waits for the start that ends first, so
    // that it has started or has been refused when this returns.
    e.arranques->esperar(p);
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

void Sondeos::mostrarprogreso(progreso::Progreso* p) {
    estado->progreso = p;
}

} // namespace platform
