// The places of the probe set on POSIX systems: each probe with its phase,
// the order it was asked for in and its bound, and the counts the set asks
// of them.
#ifndef DIAGRED_PLAZAS_POSIX_H
#define DIAGRED_PLAZAS_POSIX_H

#include "sonda-posix.h"

#include <cstddef>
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
    double plazo = 0;        // when its bound passes
    Sondeo sondeo;
};

// The probes running.
std::size_t corriendo(const std::vector<Plaza>& plazas);

// The probes to on-link hosts being started or running.
std::size_t vecinos(const std::vector<Plaza>& plazas);

// The first probe still waiting to start, in the order asked for; null when
// none waits.
Plaza* siguiente(std::vector<Plaza>* plazas);

// Seconds of the monotonic clock, by which the places' bounds are kept.
double ahora();

} // namespace platform

#endif
