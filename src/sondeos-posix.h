// The probe set on POSIX systems. One thread tends every probe in one epoll
// loop over the pipes, the process descriptors, the console's output and a
// signal descriptor that turns Ctrl-C into killing every probe before the
// program ends; its starts (arranques-posix) start the probes. A round takes
// only what is ready and the bounds that have passed, so that it costs the
// same however wide the window is. Nothing the loop does blocks: the console
// is written only as far as it takes.
#ifndef DIAGRED_SONDEOS_POSIX_H
#define DIAGRED_SONDEOS_POSIX_H

#include "arranques-posix.h"
#include "consola-posix.h"
#include "mensajes.h"
#include "plazas-posix.h"
#include "progreso.h"
#include "sonda-posix.h"
#include "sondeos.h"
#include "ventana-posix.h"
#include "vigia-posix.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

struct Sondeos::Estado {
    Plazas plazas{0};
    int limite = 0;
    sigset_t anterior{};
    int senales = -1; // -1: the signals are looked for in every round instead
    Comun comun;
    sigset_t ignoradas{}; // the signals inherited as ignored
    // The loop's own starter first, then one for each start thread.
    std::vector<std::unique_ptr<Arrancador>> arrancadores;
    Medida medida;                // how wide the window is, and what bounds it
    bool dicho = false;           // whether that bound has been said
    std::unique_ptr<Vigia> vigia; // what the loop waits on
    std::vector<Plaza*> salidos;  // the places whose process has exited, in a round
    std::size_t mirados = 0;      // running probes the loop cannot wait on, looked at instead
    bool consolavigilada = false; // the console's output is in the wait
    std::unique_ptr<Arranques> arranques;
    Consola consola;
    progreso::Progreso* progreso = nullptr; // the sweep's progress, to show
    std::function<void()> alinterrumpir;    // what a signal that ends it says first
    // While it lives, each line of standard error clears the status line
    // first.
    mensajes::Instalado instalado{[this] { consola.apartar(); }};

    // A probe has ended, or is ended here, or never started: it is judged on
    // what it printed, and counted on the status line.
    void acabar(Plaza* p);
    void detener(Plaza* p, ping::Final como);
    void contar(const Sondeo& s);

    // The loop waits on a running probe's descriptors, or looks at it in
    // every round when it cannot; and no longer, before they are closed.
    void vigilar(Plaza* p);
    void soltar(Plaza* p);
    // The console's output is waited on while text waits for it.
    void vigilarconsola();
    // What a ready descriptor of the round was for.
    void tomarlisto(std::uint64_t clave, std::size_t* nsalidos);
    // Ends the running probes whose bound has passed, and looks at those the
    // loop cannot wait on.
    void repasar();

    void matartodos();

    // Says, once, that a limit that could be raised keeps the window
    // narrower than the probes asked for need.
    void decirtope();

    // Draws the status line, when it is due and has changed.
    void mostrar();

    // One round of the loop: waits at most `maxespera` seconds for output, an
    // end, a bound, a signal or room on the console, and takes what came.
    void atender(double maxespera);

    // Ends the program by a signal, once every probe has been killed.
    [[noreturn]] void interrumpir(int senal);
};

} // namespace platform

#endif
