// Every request that diagred makes of the world outside the program: the ping
// probes, the adapter reports, the console's pause and clear screen. This is the
// only face of the outside world that the checks see. The probes are started by
// sondeos-posix.cpp or sondeos-win32.cpp, the reports and the console by
// platform-posix.cpp or platform-win32.cpp, as the build chooses.
#ifndef DIAGRED_PLATFORM_H
#define DIAGRED_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Longest host text handed to the ping utility.
constexpr std::size_t maxhost = 86;

// Probes in flight at most during a sweep.
constexpr std::size_t maxventana = 256;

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

// The ping probes of one check: each runs the ping utility for one host, within
// its own time bound, its output captured privately until its report is
// written to "ips.txt". No probe outlives the set: the destructor kills and
// reaps every one still running.
class Sondeos {
  public:
    // Room for `ventana` probes (lowered to what the process's limits can hold,
    // never below 1); `limite` is each run's bound in seconds (0: the platform's).
    explicit Sondeos(std::size_t ventana, int limite = 0);
    ~Sondeos();
    Sondeos(const Sondeos&) = delete;
    Sondeos& operator=(const Sondeos&) = delete;

    // How many probes the set holds at once.
    std::size_t ventana() const;

    // Starts a probe of an admitted host in a free place (there must be one) and
    // returns its number. A utility that cannot start gives a finished probe
    // whose report says so.
    int lanzar(const char* host);

    // Waits until probe n has finished, tending the others meanwhile.
    void esperar(int n);

    // Empties "ips.txt" and writes probe n's report into it, then frees n's
    // place; n < 0 only empties it. False when "ips.txt" cannot be written.
    bool escribirinforme(int n);

    // Kills and reaps every probe still running.
    void matartodos();

    struct Estado;

  private:
    std::unique_ptr<Estado> estado;
};

// Holds "ips.txt" for one probe's turn, from the writing of its report to the
// reading of it, so that two programs in one folder never read each other's
// report. Released when it goes out of scope.
class Turno {
  public:
    Turno();
    ~Turno();
    Turno(const Turno&) = delete;
    Turno& operator=(const Turno&) = delete;

  private:
    std::intptr_t cerrojo;
};

// Writes the full configuration report "configred.txt".
void configuracion();

// Removes "interfaces.txt"; a missing file is no failure and prints nothing.
void borrarinterfaces();

// Appends the list of adapters to "interfaces.txt".
void listainterfaces();

// Prints the prompt to press a key and waits for one.
void pausa();

// Clears the console.
void limpiar();

} // namespace platform

#endif
