#include "sondeos-posix.h"

#include "senales-posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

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

// Descriptors taken from the wait in one round at most.
constexpr std::size_t maxlistos = 4096;

// Threads that start a sweep's probes. Each start waits some hundred
// microseconds while its child executes the utility; three overlap enough
// of those waits to keep the loop busy with the probes that run.
constexpr std::size_t hilosarranque = 3;

// The keys of what the loop waits on: its own descriptors, and each probe's
// two as its order, its place and which of the two it is, so that a key
// left from a probe that has ended is never taken for the next one there.
constexpr std::uint64_t clavesenales = 0;
constexpr std::uint64_t claveconsola = 1;
constexpr std::uint64_t claveaviso = 2;
constexpr int bitsplaza = 19;
static_assert(techoventana < (std::size_t{1} << bitsplaza), "a place must fit in its key");

std::uint64_t clavede(const Plaza& p, std::size_t plaza, bool proceso) {
    return (static_cast<std::uint64_t>(p.orden) << (bitsplaza + 1)) |
           (static_cast<std::uint64_t>(plaza) << 1) | (proceso ? 1 : 0);
}

} // namespace

void Sondeos::Estado::vigilar(Plaza* p) {
    std::size_t i = plazas.indice(*p);
    Sondeo& s = p->sondeo;
    bool tubo = s.tubo >= 0 && vigia->poner(s.tubo, EPOLLIN, clavede(*p, i, false));
    bool proceso = s.proceso >= 0 && vigia->poner(s.proceso, EPOLLIN, clavede(*p, i, true));
    p->vigilado = tubo && proceso;
    if (!p->vigilado) {
        // Without both, the probe is looked at in every round instead.
        if (tubo) {
            vigia->quitar(s.tubo);
        }
        if (proceso) {
            vigia->quitar(s.proceso);
        }
        ++mirados;
    }
}

void Sondeos::Estado::soltar(Plaza* p) {
    if (p->vigilado) {
        vigia->quitar(p->sondeo.tubo);
        vigia->quitar(p->sondeo.proceso);
        p->vigilado = false;
    } else {
        --mirados;
    }
}

void Sondeos::Estado::acabar(Plaza* p) {
    soltar(p);
    p->sondeo.acabar();
    plazas.poner(p, Fase::terminado);
    contar(p->sondeo);
}

void Sondeos::Estado::detener(Plaza* p, ping::Final como) {
    soltar(p);
    p->sondeo.detener(como);
    plazas.poner(p, Fase::terminado);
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
            plazas.poner(&p, Fase::terminado);
        }
    }
}

void Sondeos::Estado::interrumpir(int senal) {
    matartodos();
    consola.apartar();
    if (alinterrumpir) {
        alinterrumpir();
    }
    morirdesenal(senal, &anterior);
}

// A console that epoll does not wait on (a regular file) is always ready:
// it is written in every round while text waits.
void Sondeos::Estado::vigilarconsola() {
    bool hay = consola.pendientes() > 0;
    if (hay && !consolavigilada) {
        consolavigilada = vigia->poner(STDOUT_FILENO, EPOLLOUT, claveconsola);
    } else if (!hay && consolavigilada) {
        vigia->quitar(STDOUT_FILENO);
        consolavigilada = false;
    }
}

void Sondeos::Estado::tomarlisto(std::uint64_t clave, std::size_t* nsalidos) {
    if (clave == claveconsola) {
        if (!consola.escribir()) {
            interrumpir(SIGPIPE);
        }
        return;
    }
    if (clave == claveaviso) {
        arranques->tomar();
        return;
    }
    std::size_t i = static_cast<std::size_t>(clave >> 1) & ((std::size_t{1} << bitsplaza) - 1);
    if (i >= plazas.size()) {
        return;
    }
    Plaza& p = plazas[i];
    if (p.fase != Fase::corriendo || !p.vigilado || clavede(p, i, (clave & 1) != 0) != clave) {
        return;
    }
    if ((clave & 1) != 0) {
        salidos[(*nsalidos)++] = &p;
    } else if (p.sondeo.leer(piezasronda)) {
        // Its output has ended: the end of its process follows.
        vigia->quitar(p.sondeo.tubo);
        cerrar(&p.sondeo.tubo);
    }
}

void Sondeos::Estado::repasar() {
    double t = ahora();
    // The running probes are kept in the order their bounds pass. A bound
    // ends only a probe still running: one that ended while nobody looked is
    // judged on what it printed.
    while (Plaza* p = plazas.primera()) {
        if (t < p->plazo) {
            break;
        }
        if (p->sondeo.salido()) {
            acabar(p);
        } else {
            detener(p, ping::Final::agotado);
        }
    }
    if (mirados == 0) {
        return;
    }
    for (Plaza* p = plazas.primera(); p != nullptr;) {
        Plaza* luego = plazas.tras(p);
        if (!p->vigilado) {
            if (p->sondeo.leer(piezasronda)) {
                cerrar(&p->sondeo.tubo);
            }
            if (p->sondeo.salido()) {
                acabar(p);
            }
        }
        p = luego;
    }
}

void Sondeos::Estado::atender(double maxespera) {
    vigilarconsola();
    double t = ahora();
    double hasta = t + maxespera;
    if (const Plaza* p = plazas.primera()) {
        hasta = p->plazo < hasta ? p->plazo : hasta;
    }
    hasta = arranques->hasta(hasta);
    double resta = hasta - t;
    int espera = resta > 0 ? static_cast<int>(resta * 1000) + 1 : 0;
    if ((senales < 0 || mirados > 0) && espera > miradacorta) {
        espera = miradacorta;
    }
    bool consolasuelta = consola.pendientes() > 0 && !consolavigilada;
    if (consolasuelta) {
        espera = 0;
    }
    // The status line follows the probes that end within its step.
    const int pasomostrar = static_cast<int>(progreso::paso * 1000);
    if (progreso != nullptr && espera > pasomostrar) {
        espera = pasomostrar;
    }
    int listos = vigia->esperar(espera);
    bool senal = false;
    for (int i = 0; i < listos; ++i) {
        senal = senal || vigia->clave(i) == clavesenales;
    }
    if (int s = tomarsenal(senales, senal)) {
        interrumpir(s);
    }
    if (consolasuelta && !consola.escribir()) {
        interrumpir(SIGPIPE);
    }
    std::size_t nsalidos = 0;
    for (int i = 0; i < listos; ++i) {
        if (vigia->clave(i) != clavesenales) {
            tomarlisto(vigia->clave(i), &nsalidos);
        }
    }
    for (std::size_t i = 0; i < nsalidos; ++i) {
        if (salidos[i]->fase == Fase::corriendo) {
            acabar(salidos[i]);
        }
    }
    repasar();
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
    e.plazas = Plazas(e.medida.plazas);
    // Room for the descriptors of every probe ready at once, and the set's
    // own; the rest are taken in the next round.
    e.vigia = std::make_unique<Vigia>(std::min<std::size_t>(2 * e.plazas.size() + 3, maxlistos));
    e.salidos.resize(std::min(e.plazas.size(), maxlistos));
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
    if (e.senales >= 0 && !e.vigia->poner(e.senales, EPOLLIN, clavesenales)) {
        // Not waited on, they are looked for in every round.
        cerrar(&e.senales);
    }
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
    Arranques::Fin fin{[&e](Plaza* p) { e.contar(p->sondeo); }, [&e](Plaza* p) { e.acabar(p); },
                       [&e](Plaza* p) { e.vigilar(p); }, [&e](Plaza* p) { e.soltar(p); }};
    e.arranques = std::make_unique<Arranques>(&e.plazas, &c, e.arrancadores.front().get(),
                                              std::move(suyos), e.limite, maxenlace, fin);
    // Starts that the loop would not hear of are made by the loop itself.
    int aviso = e.arranques->aviso();
    if (aviso >= 0 && !e.vigia->poner(aviso, EPOLLIN, claveaviso)) {
        e.arranques->cerrar();
    }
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
    Plaza& p = *e.plazas.pedir();
    p.enlace = e.arranques->deenlace(host);
    std::snprintf(p.sondeo.host, sizeof p.sondeo.host, "%s", host);
    e.arranques->pendientes();
    // Every thread busy: the probe waits for the start that ends first, so
    // that it has started or has been refused when this returns.
    e.arranques->esperar(p);
    return static_cast<int>(e.plazas.indice(p));
}

std::string Sondeos::tomar(int n) {
    Plaza& p = estado->plazas[static_cast<std::size_t>(n)];
    while (p.fase != Fase::terminado) {
        estado->atender(estado->limite);
    }
    std::string informe =
        ping::informeping(p.sondeo.host, p.sondeo.recuento, p.sondeo.final, estado->limite);
    estado->plazas.liberar(&p);
    return informe;
}

void Sondeos::sinsitio() {
    estado->decirtope();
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

void Sondeos::alinterrumpir(std::function<void()> decir) {
    estado->alinterrumpir = std::move(decir);
}

void Sondeos::mostrarprogreso(progreso::Progreso* p) {
    estado->progreso = p;
}

} // namespace platform
