// The pieces of the POSIX stand-ins, each reachable on its own by the tests.
#ifndef DIAGRED_PLATFORM_POSIX_H
#define DIAGRED_PLATFORM_POSIX_H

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

// Writes the Spanish report of one probe, with CR LF line ends.
void escribirinformeping(std::FILE* ips, const char* host, const Recuento& r, Final final);

// Runs `ping -n -c 4 -i 0.2 -W 1 -- host` from PATH, reading its output into r,
// and kills it when it has not ended after `limite` seconds.
Final ejecutarping(const char* host, Recuento* r, int limite);

// Writes a label line: three blanks, the label, " ." padding up to the colon
// at byte 45, a blank, and the value.
void lineaetiqueta(std::FILE* out, const char* etiqueta, const char* valor);

// Finds the default gateway of an adapter in a table laid out as
// /proc/net/route; an empty text when it has none.
void pasarela(std::FILE* rutas, const char* adaptador, char* gateway, std::size_t n);

// Reads up to `max` server addresses of 64 bytes each from a text laid out as
// /etc/resolv.conf, in order. Returns how many were read.
int servidoresdns(std::FILE* resolv, char (*servidores)[64], int max);

// Writes the configuration report of this machine's adapters.
void escribirconfiguracion(std::FILE* out, std::FILE* rutas, std::FILE* resolv);

// Writes the list of this machine's adapters.
void escribirlista(std::FILE* out);

} // namespace platform

#endif
