// Every request that diagred makes of the world outside the program: the ping
// utility, the adapter reports, the console's pause and clear screen. This is the
// only place that starts another program. platform-win32.cpp carries the requests
// out with the Windows utilities; platform-posix.cpp with stand-ins of its own.
#ifndef DIAGRED_PLATFORM_H
#define DIAGRED_PLATFORM_H

#include <cstddef>

namespace platform {

// Longest host text handed to the ping utility.
constexpr std::size_t maxhost = 86;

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

// Empties "ips.txt", then, when the host is admitted, runs the ping utility for it
// with its report in "ips.txt" and waits for it within a time bound. Returns false
// when "ips.txt" could not be emptied, so that no earlier report can be read as
// this one's.
bool ping(const char* host);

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
