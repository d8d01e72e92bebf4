// How the probe set starts its probes on POSIX systems: in the order they
// were asked for, on the start threads while they have room, and what it does
// when the system refuses a process or a descriptor: it asks again once one
// of its own probes has ended or, with none running, in growing steps for a
// few seconds, once in a sweep, and only then gives the host up.
#include "sondeos-posix.h"

#include "mensajes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace platform {

namespace {

// When the system refuses a new process or descriptor and none of ours runs,
// starting is tried again in growing steps, up to this long in all.
constexpr double primerpaso = 0.02;
constexpr double pasomaximo = 0.2;
constexpr double paciencia = 3.0;

// The first probe still waiting to start, in the order asked for.
Plaza* siguiente(std::vector<Plaza>* plazas) {
    Plaza* primera = nullptr;
    for (Plaza& p : *plazas) {
        if (p.fase == Fase::pendiente && (primera == nullptr || p.orden < primera->orden)) {
            primera = &p;
        }
    }
    return primera;
}

// A refusal that passes once the system has room again.
bool pasajero(int error) {
    return error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE;
}

} // namespace

// A refusal that passes is asked again once one of ours has ended or, with
// none of ours running, in short steps for a few seconds; only then is the
// host given up. While a refusal holds, probes are started here, one by one.
void Sondeos::Estado::arrancarpendientes() {
    std::size_t vivos = maxenlace < plazas.size() ? vecinos() : 0;
    while (Plaza* p = siguiente(&plazas)) {
        std::size_t n = corriendo();
        double t = ahora();
        const Negativa& g = negativa;
        if (g.error != 0 && ((n > 0 && n >= g.corrian) || (n == 0 && t < g.reintento))) {
            return;
        }
        // The next on-link host waits for an on-link probe to end, and every
        // later host with it: the probes start in the order asked for.
        if (p->enlace && vivos >= maxenlace) {
            return;
        }
        vivos += p->enlace;
        if (g.error == 0 && arranques != nullptr) {
            // Every thread busy: the start that ends first wakes the loop.
            if (!arranques->libre()) {
                return;
            }
            p->fase = Fase::arrancando;
            p->dehilo = true;
            arranques->pedir(static_cast<std::size_t>(p - plazas.data()), &p->sondeo);
            continue;
        }
        if (comun.nulo < 0) {
            comun.nulo = open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        int error = comun.nulo < 0 ? errno : p->sondeo.arrancar(&comun, lanzadores.front().get());
        if (!arrancado(p, error)) {
            return;
        }
    }
}

bool Sondeos::Estado::arrancado(Plaza* p, int error) {
    Negativa& g = negativa;
    if (error == 0) {
        p->fase = Fase::corriendo;
        p->plazo = ahora() + limite;
        g = Negativa{};
        agotada = false;
        return true;
    }
    p->fase = Fase::pendiente;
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
    consola.apartar();
    mensajes::avisarfallo(error);
    p->sondeo.final = ping::Final::noarranca;
    p->fase = Fase::terminado;
    ++acabados;
    return true;
}

void Sondeos::Estado::tomararrancados(const std::vector<Arrancado>& dados) {
    for (const Arrancado& a : dados) {
        arrancado(&plazas[a.plaza], a.error);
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
        arrancado(&plazas[a.plaza], a.error);
    }
    // A probe's parent-death signal follows the thread that started it
    // (prctl(2)): each probe a thread started and that still runs is stopped
    // before its thread ends, and asked for again in its place in the order;
    // one that has exited is judged on what it printed.
    for (Plaza& p : plazas) {
        if (p.fase != Fase::corriendo || !p.dehilo) {
            continue;
        }
        if (p.sondeo.salido()) {
            acabar(&p);
            continue;
        }
        p.sondeo.detener(ping::Final::agotado);
        Sondeo otra{};
        std::memcpy(otra.host, p.sondeo.host, sizeof otra.host);
        p.sondeo = otra;
        p.fase = Fase::pendiente;
        p.dehilo = false;
    }
    arranques.reset();
    // The room the threads held is the probes' now: the next start is tried
    // at once.
    negativa = Negativa{};
    retirar = false;
}

} // namespace platform
