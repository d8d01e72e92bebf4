// How the probe set starts its probes on POSIX systems: in the order they
// were asked for, on the start threads while they have room and the system
// refuses nothing, by the loop itself otherwise; an on-link host held back
// while the neighbour table's share is taken; a refusal asked of the
// patience; and the threads ended once they take room the probes need. The
// set owns it and hands it its places.
#ifndef DIAGRED_ARRANQUES_POSIX_H
#define DIAGRED_ARRANQUES_POSIX_H

#include "hilos-posix.h"
#include "paciencia-posix.h"
#include "plazas-posix.h"
#include "sonda-posix.h"
#include "vecindad.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Arranques {
  public:
    // What the set does with a place whose probe ends here: one given up
    // (its start refused for good, and said), and one whose process had
    // exited when its thread was ended (to be judged); with one that has
    // started (its descriptors to wait on), and one that is stopped here
    // (waited on no longer).
    struct Fin {
        std::function<void(Plaza*)> rendido;
        std::function<void(Plaza*)> salido;
        std::function<void(Plaza*)> corre;
        std::function<void(Plaza*)> soltar;
    };

    // Starts the probes of *plazas, each bound to `limite` seconds, after
    // *comun, by the loop's own starter `propio` and the threads of `hilos`
    // (null: none). A window wider than the neighbour table's share
    // (`maxenlace`) reads the routes, to tell the on-link hosts.
    Arranques(Plazas* plazas, Comun* comun, Arrancador* propio, std::unique_ptr<Hilos> hilos,
              int limite, std::size_t maxenlace, Fin fin);

    // Whether a probe of `host` is to be held to the neighbour table's share.
    bool deenlace(const char* host) const;

    // Starts the probes still waiting, in the order they were asked for, as
    // far as the system lets it and the threads have room.
    void pendientes();

    // Waits until probe p has started or been refused, while the threads
    // start it, the time that a start takes. One held back by the neighbour
    // table's share, or by a refusal, is left waiting.
    void esperar(const Plaza& p);

    // A descriptor readable while the threads have results to take; -1 when
    // there are no threads.
    int aviso() const;

    // Takes the starts that the threads have ended.
    void tomar();

    // Waits for every start under way and takes it.
    void tomartodos();

    // The loop's wait, cut to when a start is to be asked again.
    double hasta(double hasta) const;

    // Ends the threads.
    void cerrar();

  private:
    // Takes the end of a probe's start: running, or refused. False when the
    // refusal passes and starting must wait.
    bool arrancado(Plaza* p, int error);
    void tomararrancados(const std::vector<Arrancado>& dados);

    // Ends the threads once the system refuses a process for want of room,
    // as each thread counts against the user's process limit like a probe:
    // from then on the loop starts the probes itself.
    void retirarhilos();

    Plazas* plazas;
    Comun* comun;
    Arrancador* propio;
    std::unique_ptr<Hilos> hilos;
    int limite;
    std::size_t maxenlace;             // on-link probes in flight at most
    std::vector<vecindad::Ruta> rutas; // read only when that bounds the window
    Fin fin;
    Paciencia paciencia;
    bool retirar = false; // the threads take room the probes need: end them
};

} // namespace platform

#endif
