// One ping probe on POSIX systems: `ping -n -c 4 -i 0.2 -W 1 -- HOST` from
// PATH, never through a shell, in a process group of its own, its output and
// errors on a pipe of its own. The probe knows how to start, how to read what
// it printed and how to end; the set (sondeos-posix.cpp) decides when.
#ifndef DIAGRED_SONDEO_POSIX_H
#define DIAGRED_SONDEO_POSIX_H

#include "informeping.h"
#include "platform.h"

#include <csignal>
#include <cstddef>
#include <sys/types.h>

namespace platform {

// A probe is free, waiting to start, being started by a thread of the set's
// starts (which alone touches it meanwhile), running, or finished.
enum class Fase { libre, pendiente, arrancando, corriendo, terminado };

struct Sondeo {
    Fase fase = Fase::libre;
    unsigned long orden = 0; // when it was asked for: probes start in that order
    bool dehilo = false;     // started by a thread of the set's starts
    pid_t pid = -1;          // its process and process group; -1 once reaped
    int tubo = -1;           // read end of its output, -1 once closed
    int proceso = -1;        // process descriptor, -1 when there is none
    double plazo = 0;
    ping::Final final = ping::Final::terminado;
    ping::Recuento recuento{};
    ping::Lineas lineas{};
    char host[maxhost + 1]{};

    // Starts ping, its input on nulo, with no signal blocked and every one at
    // its default action (`ignoradas`: those to reset, null for none); 0, or
    // the reason it could not start. It leaves the phase to the caller.
    // With `marcados` every descriptor it must not inherit is already close-on-exec, and the child
    // closes none itself.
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

// Pieces of a probe's output read in one round of the set's loop.
constexpr int piezasronda = 16;

// How many probes the descriptors still free can hold, at most `pedida` and
// never below 1.
std::size_t cabida(std::size_t pedida);

// The signals this program inherited as ignored, which a probe must not
// inherit; false when there are none. Asked once per set, so that a probe's
// start, which its parent waits for, makes no more system calls than it must.
bool senalesignoradas(sigset_t* ignoradas);

// Marks every descriptor above the standard ones close-on-exec, whoever opened
// it; false where the system cannot. A child that has only to execute then
// leaves them to the kernel, after its parent has been let go.
bool marcarheredados();

// Closes a descriptor that may already be closed (-1).
void cerrar(int* fd);

} // namespace platform

#endif
