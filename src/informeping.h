// The ping report "ips.txt": on POSIX, what is read from the ping utility's
// output and the Spanish report written from it, in the layout the Windows
// utility gives it; on every platform, the judge that reads a report's tail
// back. Pure: text in, text out.
#ifndef DIAGRED_INFORMEPING_H
#define DIAGRED_INFORMEPING_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace ping {

// The report's name in the working folder.
constexpr const char* nombreinforme = "ips.txt";

// The mark of a time in the report's last line, as in "Media = 12ms".
constexpr const char* medidatiempo = "ms";

// Bytes from the report's end in which the judge looks for that mark.
constexpr std::size_t cola = 6;

// The result text of a host that did not answer.
constexpr const char* sinrespuesta = "ERROR";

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
void cerrarlineas(Lineas* l, Recuento* r);

// Whether a run's report is to say that the host answered: the run ended by
// itself, and a reply came with its times. What the report says is judged
// from its tail alone (juzgarinforme, juzgar).
bool respondio(const Recuento& r, Final final);

// The Spanish report of one probe, with CR LF line ends. `limite` is the run's
// bound in seconds, named when the run was stopped there.
std::string informeping(const char* host, const Recuento& r, Final final, int limite);

// Judges a ping report from its tail: true when the host answered. validar (40
// bytes) gets the final figure, "ms" and a line feed, or "ERROR".
bool juzgarinforme(std::FILE* informe, char* validar);

// The same judgement of a report held in memory, as "ips.txt" will hold it.
bool juzgar(const std::string& informe);

} // namespace ping

#endif
