// The probe set on POSIX systems, as sondeos-posix.cpp keeps it and
// inicios-posix.cpp starts its probes. One thread
// tends every probe in one poll loop over the pipes, the process descriptors,
// the console's output and a signal descriptor that turns Ctrl-C into killing
// every probe before the program ends. Nothing the loop does blocks: the
// console is written only as far as it takes, and a system that refuses a new
// process is asked again once one of ours has ended.
#ifndef DIAGRED_SONDEOS_POSIX_H
#define DIAGRED_SONDEOS_POSIX_H

#include "arranques-posix.h"
#include "consola-posix.h"
#include "sondeo-posix.h"
#include "sondeos.h"
#include "vecindad.h"
#include "ventana-posix.h"

#include <csignal>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace platform {

// Seconds of the monotonic clock.
double ahora();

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

// The system's last refusal to start a probe, while it holds.
struct Negativa {
    int error = 0;           // 0: none
    std::size_t corrian = 0; // ours running then: one of them must end first
    double reintento = 0;    // with none of ours running: when to ask again
    double paso = 0;         // the step after that
    double abandono = 0;     // and when to give the host up
};

struct Sondeos::Estado {
    std::vector<Plaza> plazas;
    int limite = 0;
    unsigned long pedidos = 0;
    sigset_t anterior{};
    int senales = -1; // -1: the signals are looked for in every round instead
    Comun comun;
    sigset_t ignoradas{}; // the signals inherited as ignored
    // The loop's own starter first, then one for each start thread.
    std::vector<std::unique_ptr<Lanzador>> lanzadores;
    Medida medida;                     // how wide the window is, and what bounds it
    bool dicho = false;                // whether that bound has been said
    std::size_t maxenlace = 0;         // on-link probes in flight at most
    std::vector<vecindad::Ruta> rutas; // read only when that bounds the window
    std::vector<pollfd> sondeados;     // what a round of the loop waits on
    std::vector<Plaza*> de;            // the place of each, or null
    std::vector<Plaza*> salidos;       // the places whose process has exited
    Negativa negativa;
    bool agotada = false; // patience spent with none of ours running: until a
                          // start succeeds, a refused host is given up at once
    bool retirar = false; // the threads take room the probes need: end them
    Consola consola;
    std::unique_ptr<Arranques> arranques; // null: the loop starts its probes itself
    const Avance* avance = nullptr;       // the sweep's progress, to show
    unsigned long acabados = 0;           // probes that have ended
    unsigned long respondidos = 0;        // of them, those that answered
    double redibujo = 0;                  // when the status line may be drawn again
    std::string mostrada;                 // what it showed last

    std::size_t corriendo() const;

    // The probes to on-link hosts being started or running.
    std::size_t vecinos() const;

    // Starts the probes still waiting, in the order they were asked for, as
    // far as the system lets it and the starts' threads have room.
    void arrancarpendientes();

    // Takes the end of a probe's start: running, or refused. False when the
    // refusal passes and starting must wait.
    bool arrancado(Plaza* p, int error);

    // Takes the starts that the threads have ended.
    void tomararrancados(const std::vector<Arrancado>& dados);

    // Ends the starts' threads once the system refuses a process for want of
    // room, as each thread counts against the user's process limit like a
    // probe: from then on the loop starts the probes itself.
    void retirarhilos();

    // A probe has ended, or is ended here: it is judged on what it printed.
    void acabar(Plaza* p);
    void detener(Plaza* p, ping::Final como);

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
