#include "arranques-posix.h"

#include "mensajes.h"
#include "rutas-linux.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace platform {

Arranques::Arranques(Plazas* plazas, Comun* comun, Arrancador* propio, std::unique_ptr<Hilos> hilos,
                     int limite, std::size_t maxenlace, Fin fin)
    : plazas(plazas), comun(comun), propio(propio), hilos(std::move(hilos)), limite(limite),
      maxenlace(maxenlace), fin(std::move(fin)) {
    if (maxenlace < plazas->size()) {
        rutas = rutas::leerrutas();
    }
}

bool Arranques::deenlace(const char* host) const {
    return maxenlace < plazas->size() &&
           vecindad::alcance(rutas, host) == vecindad::Alcance::enlace;
}

// While a refusal holds, probes are started here, one by one, as the
// patience lets them.
void Arranques::pendientes() {
    std::size_t vivos = maxenlace < plazas->size() ? plazas->vecinos() : 0;
    while (Plaza* p = plazas->siguiente()) {
        if (paciencia.esperar(plazas->corriendo(), ahora())) {
            return;
        }
        // The next on-link host waits for an on-link probe to end, and every
        // later host with it: the probes start in the order asked for.
        if (p->enlace && vivos >= maxenlace) {
            return;
        }
        vivos += p->enlace;
        if (!paciencia.hay() && hilos != nullptr) {
            // Every thread busy: the start that ends first wakes the loop.
            if (!hilos->libre()) {
                return;
            }
            plazas->poner(p, Fase::arrancando);
            p->dehilo = true;
            hilos->pedir(plazas->indice(*p), &p->sondeo);
            continue;
        }
        if (comun->nulo < 0) {
            comun->nulo = open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        int error = comun->nulo < 0 ? errno : p->sondeo.arrancar(comun, propio);
        if (!arrancado(p, error)) {
            return;
        }
    }
}

void Arranques::esperar(const Plaza& p) {
    while (p.fase == Fase::pendiente && hilos != nullptr && !paciencia.hay() &&
           !(p.enlace && plazas->vecinos() >= maxenlace)) {
        tomararrancados(hilos->esperaruno());
        pendientes();
    }
}

int Arranques::aviso() const {
    return hilos != nullptr ? hilos->aviso() : -1;
}

void Arranques::tomar() {
    tomararrancados(hilos->tomar());
}

void Arranques::tomartodos() {
    if (hilos != nullptr) {
        tomararrancados(hilos->esperartodos());
    }
}

double Arranques::hasta(double h) const {
    if (paciencia.hay() && plazas->corriendo() == 0 && paciencia.reintento() < h) {
        return paciencia.reintento();
    }
    return h;
}

void Arranques::cerrar() {
    hilos.reset();
}

bool Arranques::arrancado(Plaza* p, int error) {
    if (error == 0) {
        p->plazo = ahora() + limite;
        plazas->poner(p, Fase::corriendo);
        fin.corre(p);
        paciencia.exito();
        return true;
    }
    plazas->poner(p, Fase::pendiente);
    if (error == EAGAIN && hilos != nullptr) {
        retirar = true;
    }
    if (paciencia.rechazo(error, plazas->corriendo(), ahora())) {
        return false;
    }
    mensajes::avisarfallo(error);
    p->sondeo.final = ping::Final::noarranca;
    plazas->poner(p, Fase::terminado);
    fin.rendido(p);
    return true;
}

void Arranques::tomararrancados(const std::vector<Arrancado>& dados) {
    for (const Arrancado& a : dados) {
        arrancado(&(*plazas)[a.plaza], a.error);
    }
    if (retirar) {
        retirarhilos();
    }
}

void Arranques::retirarhilos() {
    retirar = false;
    if (hilos == nullptr) {
        return;
    }
    // The starts still under way end first; their results outlive the threads.
    std::vector<Arrancado> resto = hilos->esperartodos();
    for (const Arrancado& a : resto) {
        arrancado(&(*plazas)[a.plaza], a.error);
    }
    // A probe's parent-death signal follows the thread that started it
    // (prctl(2)): each probe a thread started and that still runs is stopped
    // before its thread ends, and asked for again in its place in the order;
    // one that has exited is judged on what it printed.
    for (Plaza& p : *plazas) {
        if (p.fase != Fase::corriendo || !p.dehilo) {
            continue;
        }
        if (p.sondeo.salido()) {
            fin.salido(&p);
            continue;
        }
        fin.soltar(&p);
        p.sondeo.detener(ping::Final::agotado);
        Sondeo otra{};
        std::memcpy(otra.host, p.sondeo.host, sizeof otra.host);
        p.sondeo = otra;
        p.dehilo = false;
        plazas->poner(&p, Fase::pendiente);
    }
    hilos.reset();
    // The room the threads held is the probes' now: the next start is tried
    // at once.
    paciencia.olvidar();
    retirar = false;
}

} // namespace platform
