// One ping probe on POSIX systems: `ping -n -c 4 -i 0.2 -W 1 -- HOST` from
// PATH, never through a shell, in a process group of its own, its output and
// errors on a pipe of its own. The probe is passive: it knows how to start,
// how to read what it printed and how to end; the set (sondeos-posix.cpp)
// decides when, and keeps what becomes of it.
#ifndef DIAGRED_SONDEO_POSIX_H
#define DIAGRED_SONDEO_POSIX_H

#include "ficheros-posix.h"
#include "informeping.h"
#include "sondeos.h"

#include <csignal>
#include <cstddef>
#include <sys/types.h>

namespace platform {

struct Sondeo {
    pid_t pid = -1;   // its process and process group; -1 once reaped
    int tubo = -1;    // read end of its output, -1 once closed
    int proceso = -1; // process descriptor, -1 when there is none
    ping::Final final = ping::Final::terminado;
    ping::Recuento recuento{};
    ping::Lineas lineas{};
    char host[maxhost + 1]{};

    // Starts ping, its input on nulo, with no signal blocked and every one at
    // its default action (`ignoradas`: those to reset, null for none); 0, or
    // the reason it could not start. With `marcados` every descriptor it must
    // not inherit is already close-on-exec, and the child closes none itself.
    int arrancar(int nulo, bool marcados, const sigset_t* ignoradas);

    // Whether its process has exited, without reaping it, so that its process
    // group cannot be taken by another process before it is killed.
    bool salido() const;

    // Reads what its output holds, at most `piezas` pieces of it.
    void leer(int piezas);

    // Its process has exited: whatever it left running is killed with its
    // process group, what its output holds is read, and it is judged on that.
    void acabar();

    // Stops it where it is, with all it started.
    void detener(ping::Final como);
};

} // namespace platform

#endif
