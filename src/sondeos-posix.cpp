#include "sondeos-posix.h"

#include "avisos-posix.h"
#include "senales-posix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// Seconds that one run of the ping utility may take.
constexpr int limiteping = 10;

// Console output held at most while the console is full; beyond it the check
// waits, still tending the probes and the signals.
constexpr std::size_t maxpendiente = 65536;

// When the system refuses a new process or descriptor and none of ours runs,
// starting is tried again in growing steps, up to this long in all.
constexpr double primerpaso = 0.02;
constexpr double pasomaximo = 0.2;
constexpr double paciencia = 3.0;

// Longest wait of one round when an end can only be seen by looking for it.
constexpr int miradacorta = 10;

// Threads that start a sweep's probes. Each start waits some hundred
// microseconds while its child executes the utility; three overlap enough
// of those waits to keep the loop busy with the probes that run.
constexpr std::size_t hilosarranque = 3;

double ahora() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The first probe still waiting to start, in the order asked for.
Sondeo* siguiente(std::vector<Sondeo>* sondeos) {
    Sondeo* primero = nullptr;
    for (Sondeo& s : *sondeos) {
        if (s.fase == Fase::pendiente && (primero == nullptr || s.orden < primero->orden)) {
            primero = &s;
        }
    }
    return primero;
}

} // namespace

std::size_t Sondeos::Estado::corriendo() const {
    std::size_t n = 0;
    for (const Sondeo& s : sondeos) {
        n += s.fase == Fase::corriendo;
    }
    return n;
}

// A refusal that passes is asked again once one of ours has ended or, with
// none of ours running, in short steps for a few seconds; only then is the
// host given up. While a refusal holds, probes are started here, one by one.
void Sondeos::Estado::arrancarpendientes() {
    while (Sondeo* s = siguiente(&sondeos)) {
        std::size_t n = corriendo();
        double t = ahora();
        const Negativa& g = negativa;
        if (g.error != 0 && ((n > 0 && n >= g.corrian) || (n == 0 && t < g.reintento))) {
            return;
        }
        if (g.error == 0 && arranques != nullptr) {
            // Every thread busy: the start that ends first wakes the loop.
            if (!arranques->libre()) {
                return;
            }
            s->fase = Fase::arrancando;
            s->dehilo = true;
            arranques->pedir(s);
            continue;
        }
        if (nulo < 0) {
            nulo = open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        int error =
            nulo < 0 ? errno : s->arrancar(nulo, marcados, hayignoradas ? &ignoradas : nullptr);
        if (!arrancado(s, error)) {
            return;
        }
    }
}

bool Sondeos::Estado::arrancado(Sondeo* s, int error) {
    Negativa& g = negativa;
    if (error == 0) {
        s->fase = Fase::corriendo;
        s->plazo = ahora() + limite;
        g = Negativa{};
        agotada = false;
        return true;
    }
    s->fase = Fase::pendiente;
    if (error == EAGAIN && arranques != nullptr) {
        retirar = true;
    }
    std::size_t n = corriendo();
    double t = ahora();
    if (pasajero(error) && n > 0) {
        g = Negativa{error, n, 0, 0, 0};
        return false;
    }
    // The patience is spent once: while nothing can start, each later host
    // is tried once and given up, so that a sweep with no room at all ends
    // within a few seconds; the first start that succeeds restores it.
    if (pasajero(error) && !agotada) {
        if (g.error == 0 || g.abandono == 0) {
            g.abandono = t + paciencia;
            g.paso = primerpaso;
        }
        g.error = error;
        if (t < g.abandono) {
            g.reintento = t + g.paso;
            g.paso = g.paso * 2 < pasomaximo ? g.paso * 2 : pasomaximo;
            return false;
        }
        agotada = true;
    }
    g = Negativa{};
    avisarfallo(error);
    s->final = ping::Final::noarranca;
    s->fase = Fase::terminado;
    return true;
}

void Sondeos::Estado::tomararrancados(const std::vector<Arrancado>& dados) {
    for (const Arrancado& a : dados) {
        arrancado(a.sondeo, a.error);
    }
    if (retirar) {
        retirarhilos();
    }
}

void Sondeos::Estado::retirarhilos() {
    retirar = false;
    if (arranques == nullptr) {
        return;
    }
    // The starts still under way end first; their results outlive the threads.
    std::vector<Arrancado> resto = arranques->esperartodos();
    for (const Arrancado& a : resto) {
        arrancado(a.sondeo, a.error);
    }
    // A probe's parent-death signal follows the thread that started it
    // (prctl(2)): each probe a thread started and that still runs is stopped
    // before its thread ends, and asked for again in its place in the order;
    // one that has exited is judged on what it printed.
    for (Sondeo& s : sondeos) {
        if (s.fase != Fase::corriendo || !s.dehilo) {
            continue;
        }
        if (s.salido()) {
            s.acabar();
            continue;
        }
        s.detener(ping::Final::agotado);
        Sondeo otra{};
        otra.fase = Fase::pendiente;
        otra.orden = s.orden;
        std::memcpy(otra.host, s.host, sizeof otra.host);
        s = otra;
    }
    arranques.reset();
    // The room the threads held is the probes' now: the next start is tried
    // at once.
    negativa = Negativa{};
    retirar = false;
}

void Sondeos::Estado::matartodos() {
    if (arranques != nullptr) {
        tomararrancados(arranques->esperartodos());
    }
    for (Sondeo& s : sondeos) {
        if (s.fase == Fase::corriendo) {
            s.detener(ping::Final::agotado);
        } else if (s.fase == Fase::pendiente) {
            s.final = ping::Final::noarranca;
            s.fase = Fase::terminado;
        }
    }
}

void Sondeos::Estado::interrumpir(int senal) {
    matartodos();
    relanzar(senal, &anterior);
}

void Sondeos::Estado::atender(double maxespera) {
    std::vector<pollfd> fds;
    std::vector<Sondeo*> de;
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
    for (Sondeo& s : sondeos) {
        if (s.fase != Fase::corriendo) {
            continue;
        }
        hasta = s.plazo < hasta ? s.plazo : hasta;
        if (s.tubo >= 0) {
            fds.push_back({s.tubo, POLLIN, 0});
            de.push_back(&s);
        }
        if (s.proceso >= 0) {
            fds.push_back({s.proceso, POLLIN, 0});
            de.push_back(&s);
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
    int listos = poll(fds.data(), fds.size(), espera);
    if (listos < 0) {
        listos = 0;
    }
    if (int senal = tomarsenal(senales, listos > 0 && senales >= 0 && fds[0].revents != 0)) {
        interrumpir(senal);
    }
    std::vector<Sondeo*> salidos;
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
        } else if (de[i] != nullptr && fds[i].fd == de[i]->tubo) {
            de[i]->leer(piezasronda);
        } else if (de[i] != nullptr && fds[i].fd == de[i]->proceso) {
            salidos.push_back(de[i]);
        }
    }
    for (Sondeo* s : salidos) {
        s->acabar();
    }
    t = ahora();
    for (Sondeo& s : sondeos) {
        if (s.fase != Fase::corriendo) {
            continue;
        }
        // A bound ends only a probe still running: one that ended while
        // nobody looked is judged on what it printed.
        bool salido = (s.proceso < 0 || t >= s.plazo) && s.salido();
        if (salido) {
            s.acabar();
        } else if (t >= s.plazo) {
            s.detener(ping::Final::agotado);
        }
    }
    arrancarpendientes();
}

Sondeos::Sondeos(std::size_t ventana, int limite) : estado(new Estado{}) {
    std::fflush(stdout);
    Estado& e = *estado;
    e.sondeos.resize(cabida(ventana));
    e.limite = limite > 0 ? limite : limiteping;
    e.nulo = open("/dev/null", O_RDONLY | O_CLOEXEC);
    e.marcados = marcarheredados();
    e.hayignoradas = senalesignoradas(&e.ignoradas);
    e.senales = retenersenales(&e.anterior);
    // A sweep starts its probes on threads of its own, as many as keep the
    // loop busy; a single probe is started where it is asked for.
    std::size_t hilos = e.sondeos.size() / 2 < hilosarranque ? e.sondeos.size() / 2 : hilosarranque;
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
    cerrar(&estado->informe);
    sigprocmask(SIG_SETMASK, &estado->anterior, nullptr);
}

std::size_t Sondeos::ventana() const {
    return estado->sondeos.size();
}

// The list's bytes and the console's are the same text here.
int Sondeos::lanzar(const char* host, Texto) {
    std::size_t n = 0;
    while (estado->sondeos[n].fase != Fase::libre) {
        ++n;
    }
    Sondeo& s = estado->sondeos[n];
    s = Sondeo{};
    s.fase = Fase::pendiente;
    s.orden = ++estado->pedidos;
    std::snprintf(s.host, sizeof s.host, "%s", host);
    estado->arrancarpendientes();
    // Every thread busy: the probe waits for the start that ends first, a
    // matter of the time that a start takes, so that it has started or has
    // been refused when this returns.
    Estado& e = *estado;
    while (s.fase == Fase::pendiente && e.arranques != nullptr && e.negativa.error == 0) {
        e.tomararrancados(e.arranques->esperaruno());
        e.arrancarpendientes();
    }
    return static_cast<int>(n);
}

void Sondeos::esperar(int n) {
    while (estado->sondeos[static_cast<std::size_t>(n)].fase != Fase::terminado) {
        estado->atender(estado->limite);
    }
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
}

void Sondeos::matartodos() {
    estado->matartodos();
}

} // namespace platform
