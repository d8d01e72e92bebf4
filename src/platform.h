// Every request that diagred makes of the world outside the program: the ping
// probes, the adapter reports, the console's pause and clear screen. This is the
// only face of the outside world that the checks see. The probes are started by
// sondeos-posix.cpp or sondeos-win32.cpp, the reports and the console by
// platform-posix.cpp or platform-win32.cpp, as the build chooses.
#ifndef DIAGRED_PLATFORM_H
#define DIAGRED_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {

// Longest host text handed to the ping utility.
constexpr std::size_t maxhost = 86;

// Probes in flight at most during a sweep.
constexpr std::size_t maxventana = 256;

// How a text the checks hand over is written: as typed at the console (in
// its code page), or as read from a host list, which abrirlista gives in the
// list text of the platform (UTF-8 on Windows, whatever its file holds; the
// file's own bytes elsewhere).
enum class Texto { consola, lista };

// A text of a host list as the console shows it: on Windows, in the
// console's output code page, with "?" for a letter it cannot show.
std::string delista(const char* texto);

// Shows the text of a host list on the console one character at a time, as
// delista does; a letter of several bytes is shown once it is whole.
struct Eco {
    void poner(int c);
    // Shows what is left of an unfinished letter.
    void acabar();

    // The bytes of a letter not yet whole, where the platform shows letters
    // whole (Windows); unused elsewhere.
    char pendiente[5] = {};
    std::size_t cuantos = 0;
    std::size_t faltan = 0;
};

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
// reaps every one still running. While the set lives, what the check prints
// goes through imprimir, so that neither a full console nor a held report ever
// keeps the set from tending its probes and the signals that end the program.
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

    // Takes a free place (there must be one) for a probe of an admitted host,
    // written as `texto` says, and returns its number. The utility is started
    // as soon as the system lets it; one that cannot start gives a finished
    // probe whose report says so.
    int lanzar(const char* host, Texto texto = Texto::consola);

    // Waits until probe n has finished, tending the others meanwhile.
    void esperar(int n);

    // Prints text on the console, tending the probes while the console is full.
    void imprimir(const char* texto);

    // Waits until everything given to imprimir has been written.
    void vaciar();

    // Kills and reaps every probe still running.
    void matartodos();

    struct Estado;

  private:
    friend class Turno;
    std::unique_ptr<Estado> estado;
};

// One probe's turn at "ips.txt": holds the file, empties it and writes probe n's
// report into it (n < 0: only empties it, for a word that was never probed),
// then frees n's place. informe() is that report, open for reading, or null
// when "ips.txt" could not be written (said on standard error). The hold keeps
// two programs in one folder from reading each other's report; it ends when
// the turn goes out of scope.
class Turno {
  public:
    Turno(Sondeos& sondeos, int n);
    ~Turno();
    Turno(const Turno&) = delete;
    Turno& operator=(const Turno&) = delete;

    std::FILE* informe() const;

  private:
    std::FILE* fichero;
    std::intptr_t cerrojo; // what holds "ips.txt" until the report is open
};

// Opens a host list for reading: a regular file only, never a device, a pipe
// or a folder, and without blocking on it. Its text is given in the list text
// of the platform (see Texto): a list saved as UTF-16 always goes through a
// conversion, and on Windows so does one in the console's code page. Null
// when it cannot be, with the reason in the user's words in *porque.
std::FILE* abrirlista(const char* ruta, std::string* porque);

// The working files below are regular files of the folder, never written
// through a link (or, on Windows, a reparse point); a FIFO, a device or a
// folder under their names never holds the program. A report's name that
// stands for anything else is replaced by a new file; a log's or "ips.txt"'s
// is left alone and refused. Every failure is said on standard error.

// Writes the full configuration report "configred.txt" and gives it open for
// reading from its start; null when it cannot be written, so that no earlier
// report is ever read as this run's.
std::FILE* configuracion();

// Removes "interfaces.txt"; a missing file is no failure and prints nothing.
// False when it is still there.
bool borrarinterfaces();

// Appends the list of adapters to "interfaces.txt" and gives it open for
// reading from its start; null as configuracion.
std::FILE* listainterfaces();

// Opens a log of the folder ("interfacesdns.txt", "interfacesconf.txt") for
// appending in text mode, creating it when missing; null when it cannot be.
std::FILE* abrirregistro(const char* nombre);

// Closes a log; false, said on standard error, when what was appended could
// not all be written. fallo is the C library's reason (errno) of a write that
// already failed, whose text the stream dropped; 0 when none did.
bool cerrarregistro(std::FILE* registro, const char* nombre, int fallo = 0);

// Prints the prompt to press a key and waits for one.
void pausa();

// Clears the console.
void limpiar();

// Before the program ends with status 1: when it is the only program of its
// console, as when it was opened from Explorer, the window would close with
// the reason still unread, so it pauses first. Elsewhere it does nothing.
void retenerventana();

} // namespace platform

#endif
