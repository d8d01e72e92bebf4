// The ping probes of one check, on both platforms, as ninja keeps Subprocess
// and SubprocessSet: the set runs many probes at once and alone decides what
// becomes of each; a finished probe leaves only through the set, which hands
// back its report and frees its place. sondeos-posix.cpp or sondeos-win32.cpp
// runs them, as the build chooses.
#ifndef DIAGRED_SONDEOS_H
#define DIAGRED_SONDEOS_H

#include "progreso.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Longest host text handed to the ping utility.
constexpr std::size_t maxhost = 86;

// Probes in flight at most during a sweep, before the machine's limits: 256
// on Windows, 65,536 elsewhere.
std::size_t maxventana();

// How a text the checks hand over is written: as typed at the console (in
// its code page), or as read from a host list, which abrirlista gives in the
// list text of the platform (UTF-8 on Windows, whatever its file holds; the
// file's own bytes elsewhere).
enum class Texto { consola, lista };

// A host text is passed on only when it fits and cannot be taken for an option
// of the utility ("-t", "/t" ping until stopped; "-f" floods).
inline bool hostadmitido(const char* host) {
    std::size_t n = 0;
    while (host[n] != '\0') {
        if (++n > maxhost) {
            return false;
        }
    }
    return n > 0 && host[0] != '-' && host[0] != '/';
}

// Each probe runs the ping utility for one host, within its own time bound,
// its output captured privately. No probe outlives the set: the destructor
// kills and reaps every one still running. While the set lives, what the
// check prints goes through imprimir, so that a full console never keeps the
// set from tending its probes and the signals that end the program.
class Sondeos {
  public:
    // Room for `ventana` probes (lowered to what the machine's limits can
    // hold, never below 1); `limite` is each run's bound in seconds (0: the
    // platform's).
    explicit Sondeos(std::size_t ventana, int limite = 0);
    ~Sondeos();
    Sondeos(const Sondeos&) = delete;
    Sondeos& operator=(const Sondeos&) = delete;

    // How many probes the set holds at once.
    std::size_t ventana() const;

    // Takes a free place (there must be one) for a probe of an admitted host,
    // written as `texto` says, and returns its number. The utility is started
    // as soon as the system lets it; one that cannot start gives a finished
    // probe whose report says so.
    int lanzar(const char* host, Texto texto = Texto::consola);

    // The check has more probes to ask for than the window holds: when a
    // limit that could be raised keeps it narrower than the platform's,
    // standard error says so, once.
    void sinsitio();

    // Waits until probe n has finished, tending the others meanwhile, and
    // gives its report as "ips.txt" is to hold it; its place is free again.
    std::string tomar(int n);

    // Tends the probes for a moment, as a wait for another program does.
    void atender();

    // Prints text on the console, tending the probes while the console is full.
    void imprimir(const char* texto);

    // Waits until everything given to imprimir has been written.
    void vaciar();

    // Kills and reaps every probe still running.
    void matartodos();

    // When the signal of Ctrl-C (or another that ends the program) comes
    // while the set lives, `decir` says what the check had done, once every
    // probe has been killed and before the program ends.
    void alinterrumpir(std::function<void()> decir);

    // From now on a status line on standard error, which the caller has
    // found to be a console (platform::errorenconsola), shows the sweep's
    // progress: the set tells *progreso of each probe that ends, judged by its
    // report's tail, and draws the line by its rule. The line is cleared
    // before anything else is written (every line of mensajes.h included),
    // and gone when the set goes. *progreso is the check's.
    void mostrarprogreso(progreso::Progreso* progreso);

    struct Estado;

  private:
    std::unique_ptr<Estado> estado;
};

} // namespace platform

#endif
