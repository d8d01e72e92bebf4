// The start threads of a probe set on POSIX systems: its probes started on a
// few threads of their own. A start waits while its child executes the
// utility, which the parent of a vfork cannot help: on threads of their own
// those waits overlap, and the set's loop goes on tending the probes already
// running. Each start ends in a result that the loop takes; a set without
// threads starts its probes itself.
#ifndef DIAGRED_HILOS_POSIX_H
#define DIAGRED_HILOS_POSIX_H

#include "sonda-posix.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// A start that has ended: the set's place of the probe, and 0 or the reason
// it could not start.
struct Arrancado {
    std::size_t plaza;
    int error;
};

class Hilos {
  public:
    // A thread for each starter of `arrancadores` at most, fewer when the system
    // refuses more; every start follows *comun.
    Hilos(const std::vector<Arrancador*>& arrancadores, Comun* comun);
    // Waits for the starts under way and ends the threads.
    ~Hilos();
    Hilos(const Hilos&) = delete;
    Hilos& operator=(const Hilos&) = delete;

    // Whether a thread is free for one more start.
    bool libre() const;

    // Hands the probe of place `plaza` to a free thread. Until its result has
    // been taken the probe is the thread's: nothing else reads or writes it.
    void pedir(std::size_t plaza, Sondeo* s);

    // A descriptor that is readable while results wait to be taken; -1 when
    // there are no threads.
    int aviso() const;

    // The results that have come, in the order they came, valid until the
    // next call. No call allocates: a sweep's memory stays what it was.
    const std::vector<Arrancado>& tomar();

    // Waits until at least one result has come, and gives what came.
    const std::vector<Arrancado>& esperaruno();

    // Waits until no start is under way, and gives every result.
    const std::vector<Arrancado>& esperartodos();

  private:
    struct Pedido {
        std::size_t plaza;
        Sondeo* sondeo;
    };

    void trabajar(Arrancador* l);

    Comun* comun;
    int evento = -1;
    std::size_t enmarcha = 0; // asked for and not yet taken
    bool fin = false;
    mutable std::mutex cerrojo;
    std::condition_variable hay;
    std::condition_variable hecho;
    std::vector<Pedido> pedidos;       // room for one per thread
    std::vector<Arrancado> resultados; // likewise
    std::vector<Arrancado> tomados;    // what the last call gave
    std::vector<std::thread> hilos;
};

} // namespace platform

#endif
