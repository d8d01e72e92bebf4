// The POSIX stand-in's ping report: what is read from the ping utility's output
// and the Spanish report written from it into "ips.txt", in the layout the
// Windows utility gives it. Pure: text in, text out.
#ifndef DIAGRED_INFORMEPING_H
#define DIAGRED_INFORMEPING_H

#include <cstddef>
#include <cstdio>

namespace platform {

// What was read from the ping utility's output.
struct Recuento {
    bool paquetes;   // a "packets transmitted" line was read
    long enviados;   // requests sent
    long recibidos;  // replies received
    bool tiempos;    // a round-trip line was read
    char minimo[24]; // whole milliseconds, as digits
    char media[24];
    char maximo[24];
    char mensaje[128]; // the utility's first line, for a report without statistics
};

// How the run of the utility ended.
enum class Final { terminado, noarranca, agotado };

// Takes one line of the utility's output (without its line end) into r.
void analizarlinea(const char* linea, Recuento* r);

// Gathers the utility's output, as it arrives in pieces, into lines for
// analizarlinea; a line longer than the buffer keeps its start.
struct Lineas {
    char linea[256];
    std::size_t n;
};
void acumular(Lineas* l, const char* datos, std::size_t n, Recuento* r);
// Takes a last line that had no line end.
void terminar(Lineas* l, Recuento* r);

// Writes the Spanish report of one probe, with CR LF line ends. `limite` is the
// run's bound in seconds, named when the run was stopped there.
void escribirinformeping(std::FILE* ips, const char* host, const Recuento& r, Final final,
                         int limite);

} // namespace platform

#endif
