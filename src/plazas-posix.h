// The places of the probe set on POSIX systems: each probe with its phase,
// the order it was asked for in and its bound. The places keep what the
// set's loop asks of them at a cost that does not grow with the window: the
// counts, the free places, the probes waiting in the order asked for and the
// running ones in the order their bounds pass.
#ifndef DIAGRED_PLAZAS_POSIX_H
#define DIAGRED_PLAZAS_POSIX_H

#include "sonda-posix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// A place of the set is free, its probe waiting to start, being started by a
// thread of the set's starts (which alone touches the probe meanwhile),
// running, or finished.
enum class Fase { libre, pendiente, arrancando, corriendo, terminado };

// One place of the set: the probe, and what the set knows of it.
struct Plaza {
    Fase fase = Fase::libre;
    unsigned long orden = 0; // when it was asked for: probes start in that order
    bool dehilo = false;     // started by a thread of the set's starts
    bool enlace = false;     // an on-link host, held to the neighbour table's bound
    bool vigilado = false;   // its descriptors are in the loop's wait
    double plazo = 0;        // when its bound passes
    Sondeo sondeo;
    // Its neighbours in the list of its phase: the waiting probes by order,
    // the running ones by bound.
    std::uint32_t antes = 0;
    std::uint32_t despues = 0;
};

class Plazas {
  public:
    // Room for n places, made whole now: a sweep's memory is the window's,
    // however many of its probes run.
    explicit Plazas(std::size_t n);

    std::size_t size() const;
    Plaza& operator[](std::size_t i);
    std::size_t indice(const Plaza& p) const;
    Plaza* begin();
    Plaza* end();

    // A free place, its probe waiting to start after every one asked for
    // before; null when none is free.
    Plaza* pedir();

    // Moves p to phase f. A running probe's bound (plazo) is set before.
    void poner(Plaza* p, Fase f);

    // A finished place is free again, its probe as new.
    void liberar(Plaza* p);

    // The probes running.
    std::size_t corriendo() const;

    // The probes to on-link hosts being started or running.
    std::size_t vecinos() const;

    // The first probe still waiting to start, in the order asked for; null
    // when none waits.
    Plaza* siguiente();

    // The running probe whose bound passes first, and the one after p; null
    // when there is none.
    Plaza* primera();
    Plaza* tras(const Plaza* p);

  private:
    // A list of places, threaded through them.
    struct Lista {
        std::uint32_t primera = ninguna;
        std::uint32_t ultima = ninguna;
    };
    static constexpr std::uint32_t ninguna = UINT32_MAX;

    void meter(Lista* l, std::uint32_t i, bool primero(const Plaza&, const Plaza&));
    void sacar(Lista* l, std::uint32_t i);
    Lista* listade(Fase f);
    Plaza* de(std::uint32_t i);

    std::vector<Plaza> sitios;
    std::vector<std::uint32_t> libres;
    Lista esperan;
    Lista corren;
    std::size_t ncorriendo = 0;
    std::size_t nvecinos = 0;
    unsigned long pedidos = 0;
};

// Seconds of the monotonic clock, by which the places' bounds are kept.
double ahora();

} // namespace platform

#endif
