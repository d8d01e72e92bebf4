// One ping probe on POSIX systems: `ping -n -c 4 -i 0.2 -W 1 -- HOST` from
// PATH, never through a shell, in a process group of its own, its output and
// errors on a pipe of its own. The probe is passive: it knows how to start,
// how to read what it printed and how to end; the set (sondeos-posix.cpp)
// decides when, and keeps what becomes of it.
#ifndef DIAGRED_SONDA_POSIX_H
#define DIAGRED_SONDA_POSIX_H

#include "ficheros-posix.h"
#include "informeping.h"
#include "sondeos.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <sys/resource.h>
#include <sys/types.h>

namespace platform {

// What every start of a set's probes shares, made once with the set.
struct Comun {
    int nulo = -1;                       // the children's input
    bool marcados = false;               // every descriptor a child must not keep is close-on-exec
    const sigset_t* ignoradas = nullptr; // the signals to reset in a child, null for none
    rlimit ficheros{};                   // the descriptor limit this program was given
    bool devolver = false;               // which a child gets back: the set raised its own
    int tope = 0;                        // a child that shares the table keeps those below
    std::atomic<bool> aparte{true};      // the kernel gives such a child a small table
};

// What one starter of the set holds for itself: a descriptor of its own below
// the set's tope, where a child's output is put while it starts, and the
// child's stack. A child that shares its parent's descriptor table and keeps
// only those below the tope costs the same however many probes run
// (close_range(2), CLOSE_RANGE_UNSHARE, Linux 5.9); a child of vfork starts
// with a copy of the whole table, two descriptors for each probe in flight.
// Marks every descriptor above the standard ones close-on-exec, whoever opened
// it; false where the system cannot. A child that has only to execute then
// leaves them to the kernel, after its parent has been let go.
bool marcarheredados();

class Arrancador {
  public:
    explicit Arrancador(int nulo);
    ~Arrancador();
    Arrancador(const Arrancador&) = delete;
    Arrancador& operator=(const Arrancador&) = delete;

    // Whether it has both; without them, a child is started by vfork.
    bool listo() const;

    int hueco = -1;
    void* pila = nullptr;
    std::size_t largo = 0;
};

struct Sondeo {
    pid_t pid = -1;   // its process and process group; -1 once reaped
    int tubo = -1;    // read end of its output, -1 once closed
    int proceso = -1; // process descriptor, -1 when there is none
    ping::Final final = ping::Final::terminado;
    ping::Recuento recuento{};
    ping::Lineas lineas{};
    char host[maxhost + 1]{};

    // Starts ping, its input on the null device, with no signal blocked and
    // every one at its default action, with the descriptor limit the program
    // was given, and no descriptor but the three standard ones; 0, or the
    // reason it could not start. `l` is the starter's own, or null.
    int arrancar(Comun* c, Arrancador* l);

    // Whether its process has exited, without reaping it, so that its process
    // group cannot be taken by another process before it is killed.
    bool salido() const;

    // Reads what its output holds, at most `piezas` pieces of it; true once
    // the output has ended (every write end closed) or cannot be read, when
    // the owner of its descriptor is to close it.
    bool leer(int piezas);

    // Its process has exited: whatever it left running is killed with its
    // process group, what its output holds is read, and it is judged on that.
    void acabar();

    // Stops it where it is, with all it started.
    void detener(ping::Final como);
};

} // namespace platform

#endif
