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

#include "consola-posix.h"
#include "platform.h"
#include "sondeo-posix.h"

#include <csignal>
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
    Negativa negativa;
    Consola consola;

    std::size_t corriendo() const;

    // Starts the probes still waiting, in the order they were asked for, as
    // far as the system lets it.
    void arrancarpendientes();

    void matartodos();

    // One round of the loop: waits at most `maxespera` seconds for output, an
    // end, a bound, a signal or room on the console, and takes what came.
    void atender(double maxespera);

    // Ends the program by a signal, once every probe has been killed.
    [[noreturn]] void interrumpir(int senal);

    // Opens and holds "ips.txt" (turno-posix.cpp); -1 when it cannot be
    // written, said on standard error.
    int tomarinforme();
};

} // namespace platform

#endif
