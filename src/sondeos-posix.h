// The probe set on POSIX systems, as its two files see it: sondeos-posix.cpp
// runs the loop, turno-posix.cpp holds "ips.txt" for one probe's turn. One
// thread tends every probe in one poll loop over the pipes, the process
// descriptors, the console's output and a signal descriptor that turns Ctrl-C
// into killing every probe before the program ends. Nothing the loop does
// blocks: the console is written only as far as it takes, "ips.txt" is held
// only when it is free, and a system that refuses a new process is asked again
// once one of ours has ended.
#ifndef DIAGRED_SONDEOS_POSIX_H
#define DIAGRED_SONDEOS_POSIX_H

#include "arranques-posix.h"
#include "consola-posix.h"
#include "platform.h"
#include "sondeo-posix.h"

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace platform {

// The system's last refusal to start a probe, while it holds.
struct Negativa {
    int error = 0;           // 0: none
    std::size_t corrian = 0; // ours running then: one of them must end first
    double reintento = 0;    // with none of ours running: when to ask again
    double paso = 0;         // the step after that
    double abandono = 0;     // and when to give the host up
};

struct Sondeos::Estado {
    std::vector<Sondeo> sondeos;
    int limite = 0;
    unsigned long pedidos = 0;
    sigset_t anterior{};
    int senales = -1; // -1: the signals are looked for in every round instead
    int nulo = -1;
    bool marcados = false; // every inherited descriptor is close-on-exec
    sigset_t ignoradas{};  // the signals inherited as ignored
    bool hayignoradas = false;
    int informe = -1;        // "ips.txt", once a turn has opened it
    struct stat abierto {};  // what it was when opened
    off_t largoinforme = -1; // its length when last held, -1: unknown
    char leido[4096];        // a report as read back from it
    Negativa negativa;
    bool agotada = false; // patience spent with none of ours running: until a
                          // start succeeds, a refused host is given up at once
    bool retirar = false; // the threads take room the probes need: end them
    Consola consola;
    std::unique_ptr<Arranques> arranques; // null: the loop starts its probes itself

    std::size_t corriendo() const;

    // Starts the probes still waiting, in the order they were asked for, as
    // far as the system lets it and the starts' threads have room.
    void arrancarpendientes();

    // Takes the end of a probe's start: running, or refused. False when the
    // refusal passes and starting must wait.
    bool arrancado(Sondeo* s, int error);

    // Takes the starts that the threads have ended.
    void tomararrancados(const std::vector<Arrancado>& dados);

    // Ends the starts' threads once the system refuses a process for want of
    // room, as each thread counts against the user's process limit like a
    // probe: from then on the loop starts the probes itself.
    void retirarhilos();

    void matartodos();

    // One round of the loop: waits at most `maxespera` seconds for output, an
    // end, a bound, a signal or room on the console, and takes what came.
    void atender(double maxespera);

    // Ends the program by a signal, once every probe has been killed.
    [[noreturn]] void interrumpir(int senal);

    // Holds "ips.txt" (turno-posix.cpp), opening it for the first turn or
    // again once its name stands for another file; -1 when it cannot be
    // written, said on standard error.
    int tomarinforme();
};

} // namespace platform

#endif
