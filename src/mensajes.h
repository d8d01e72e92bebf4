// The program's own lines on standard error, on both platforms: what failed
// and why, and the notices of the probes. Each is one line that begins with
// "diagred: ", in Spanish without accents, written at once. The texts of each
// check's dialogue on standard output stay beside the check.
#ifndef DIAGRED_MENSAJES_H
#define DIAGRED_MENSAJES_H

#include <cstddef>
#include <functional>
#include <string>

namespace mensajes {

// What may stand on the screen of standard error until a line is written
// there: a sweep's status line. While `apartar` is installed, each line of
// this file calls it first, so that the line stands whole on a line of its
// own. Installed for as long as the object lives; several may be, and each
// goes whenever it goes.
class Instalado {
  public:
    explicit Instalado(std::function<void()> apartar);
    ~Instalado();
    Instalado(const Instalado&) = delete;
    Instalado& operator=(const Instalado&) = delete;

  private:
    friend void decir(const std::string& linea);
    std::function<void()> apartar;
    Instalado* anterior;
};

// Writes one line on standard error: "diagred: ", the text and a line feed,
// in one write, so that the line is never broken by another program's; what
// is installed is cleared first.
void decir(const std::string& linea);

// A host list that cannot be opened: its path (`cortada`: only its first
// bytes, as it was too long) and why, in the user's words.
void listasinabrir(const char* ruta, bool cortada, const std::string& porque);

// A range word wider than the sweep expands, as the console shows it.
void rangoancho(const char* rango);

// A word written as a range would be that is none, as the console shows it:
// it is probed as a host word all the same.
void rangoinvalido(const char* palabra);

// The count at the end of a sweep: the verdicts that the host answered, of
// all the verdicts given, and the sweep's time.
void recuento(unsigned long responden, unsigned long total, double segundos);

// The count of a sweep that a signal ends: the verdicts given until then that
// the host answered, of all given, and the time it had run.
void interrumpido(unsigned long responden, unsigned long total, double segundos);

// The progress of a sweep, as its status line shows it: the hosts whose
// probe has ended (or that are not probed), of all, and how many answered.
std::string avance(unsigned long sondeados, unsigned long total, unsigned long responden);

// An adapter name (as typed, its line feed included) that matched no line of
// the configuration report.
void sinadaptador(const char* nombre);

// Why a working file is not written: its name stands for a link, or for no
// regular file, or the system refused it.
enum class Rechazo { enlace, noregular, sistema };

// Says that a working file is not written; `porque` is the system's reason as
// the platform gives it, with what introduces it.
void trabajo(const char* nombre, Rechazo rechazo, const std::string& porque);

#ifdef _WIN32

// Says why a working file cannot be written, from the system's error code.
void avisartrabajo(const char* nombre, unsigned long error);

// Says, once in the program's run for each program, that `programa` could not
// be started, with the system's error code.
void avisarfallo(const wchar_t* programa, unsigned long error);

// Why the C library could not open a host list (its errno; 0, or `carpeta`,
// for a name that is no regular file), in the user's words.
std::string razonlista(int error, bool carpeta);

#else

// Stand for "not a regular file" and for "held by another program" among the
// system's reasons.
constexpr int noregular = -1;
constexpr int enuso = -2;

// Why the system refused something (errno, noregular or enuso), in the user's
// words.
std::string razon(int error);

// Says why ping could not be started for a host: each kind of notice once in
// the program's run.
void avisarfallo(int error);

// Says why a working file cannot be written: a link, no regular file, or the
// system's reason.
void avisartrabajo(const char* nombre, int error);

// Says that a sweep holds only `plazas` probes at once because of a limit
// that could be raised: the descriptors a process may open, or else the
// processes of the user, with the limit's value, named as the system and as
// the shell's ulimit call it.
void ventanacorta(std::size_t plazas, bool descriptores, unsigned long limite);

#endif

} // namespace mensajes

#endif
