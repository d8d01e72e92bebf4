/*
 * Runs probe starts on worker threads and hands their outcomes back to a polling loop. A request
 * is queued under the mutex, a worker runs it with the mutex released, then stores the result and
 * signals an eventfd that the loop can poll. Callers check for a free thread before asking, and
 * collect results to make threads count as free again.
 */
#include "hilos-posix.h"

#include <cerrno>
#include <cstdint>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace platform {

Hilos::Hilos(const std::vector<Arrancador*>& arrancadores, Comun* comun) : comun(comun) {
    std::size_t n = arrancadores.size();
    if (n == 0) {
        return;
    }
    evento = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (evento < 0) {
        return;
    }
    // With at most one untaken start per thread, these reservations keep later pushes from
    // reallocating.
    pedidos.reserve(n);
    resultados.reserve(n);
    tomados.reserve(n);
    hilos.reserve(n);
    // The threads take no signal: each is the loop's to take. They are made
    // with every signal blocked, so that none can reach them before.
    sigset_t todas;
    sigset_t antes;
    sigfillset(&todas);
    pthread_sigmask(SIG_SETMASK, &todas, &antes);
    for (Arrancador* l : arrancadores) {
        try {
            hilos.emplace_back([this, l] { trabajar(l); });
        } catch (const std::system_error&) {
            break; // the system has no room for more: fewer threads
        }
    }
    pthread_sigmask(SIG_SETMASK, &antes, nullptr);
    if (hilos.empty()) {
        cerrar(&evento);
    }
}

Hilos::~Hilos() {
    {
        std::lock_guard<std::mutex> g(cerrojo);
        fin = true;
    }
    hay.notify_all();
    // Joined, never detached: a thread still waking would take the lock and
    // read the requests of an object that is gone.
    for (std::thread& h : hilos) {
        h.join();
    }
    cerrar(&evento);
}

bool Hilos::libre() const {
    std::lock_guard<std::mutex> g(cerrojo);
    return enmarcha < hilos.size();
}

void Hilos::pedir(std::size_t plaza, Sondeo* s) {
    {
        std::lock_guard<std::mutex> g(cerrojo);
        pedidos.push_back({plaza, s});
        ++enmarcha;
    }
    hay.notify_one();
}

int Hilos::aviso() const {
    return evento;
}

const std::vector<Arrancado>& Hilos::tomar() {
    std::uint64_t cuenta;
    // Drained before the results are copied: a result landing in between causes at worst an empty
    // wake-up, whereas draining afterwards could erase its signal.
    while (read(evento, &cuenta, sizeof cuenta) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> g(cerrojo);
    tomados.assign(resultados.begin(), resultados.end());
    resultados.clear();
    // Finished starts count until taken here: with 4 asked and 3 finished, this leaves 1.
    enmarcha -= tomados.size();
    return tomados;
}

const std::vector<Arrancado>& Hilos::esperaruno() {
    {
        std::unique_lock<std::mutex> g(cerrojo);
        // The zero test avoids waiting forever when nothing was asked.
        hecho.wait(g, [this] { return !resultados.empty() || enmarcha == 0; });
    }
    return tomar();
}

const std::vector<Arrancado>& Hilos::esperartodos() {
    if (evento < 0) {
        tomados.clear();
        return tomados;
    }
    std::unique_lock<std::mutex> g(cerrojo);
    hecho.wait(g, [this] { return resultados.size() == enmarcha; });
    // tomar locks this same non-recursive mutex.
    g.unlock();
    return tomar();
}

void Hilos::trabajar(Arrancador* l) {
    std::unique_lock<std::mutex> g(cerrojo);
    for (;;) {
        hay.wait(g, [this] { return fin || !pedidos.empty(); });
        // Requests still queued at shutdown are run before the thread ends.
        if (pedidos.empty()) {
            return;
        }
        Pedido p = pedidos.front();
        pedidos.erase(pedidos.begin());
        g.unlock();
        int error = p.sondeo->arrancar(comun, l);
        g.lock();
        resultados.push_back({p.plaza, error});
        std::uint64_t uno = 1;
        while (write(evento, &uno, sizeof uno) < 0 && errno == EINTR) {
        }
        hecho.notify_all();
    }
}

} // namespace platform
