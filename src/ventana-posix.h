// How many probes a sweep may have in flight at once on POSIX systems: as many
// as the machine allows. Each probe takes two descriptors, one of the user's
// processes and some memory; the neighbour table bounds the on-link hosts
// among them (vecindad), and a ceiling the rest.
#ifndef DIAGRED_VENTANA_POSIX_H
#define DIAGRED_VENTANA_POSIX_H

#include <cstddef>
#include <functional>
#include <sys/resource.h>

namespace platform {

// Probes in flight at most in a sweep: a /16 at once, where the machine has
// room for it. The machine's limits bind below that.
constexpr std::size_t techoventana = 65536;

// What bounds a window.
enum class Tope { pedida, descriptores, procesos, memoria };

struct Medida {
    std::size_t plazas = 1;
    Tope tope = Tope::pedida;
    unsigned long limite = 0; // the limit that bounds it, to be named
    bool subible = false;     // a limit that raising would widen the window
};

// The number after `clave` in the text of a /proc file, blanks and tabs
// between ("MemAvailable:", "\nUid:"); -1 when the key is missing or no digit
// follows it.
long campoproc(const char* datos, const char* clave);

// Calls `hacer` with each descriptor of this process that /proc/self/fd
// lists, but the listing's own; false when the list cannot be read whole.
bool cadaabierto(const std::function<void(int)>& hacer);

// Raises the soft descriptor limit to the hard one, and keeps the one given in
// *dado, which the probes are to get back; false when it was not raised.
bool subirdescriptores(rlimit* dado);

// Puts back the descriptor limit that subirdescriptores raised.
void devolverdescriptores(const rlimit& dado);

// How many probes, at most `pedida` and never fewer than 1, the descriptors
// still free can hold (`propios` more are the set's own), the processes the
// user may still start, and the memory available.
Medida medirventana(std::size_t pedida, long propios);

// The neighbour table's hard bound, gc_thresh3, as the kernel has it; its
// default of 1024 when it cannot be read.
long umbralvecinos();

} // namespace platform

#endif
