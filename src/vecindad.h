// Which probes take an entry of the kernel's neighbour table while they wait.
// A host on a directly connected network does (its link address is asked for
// and kept); one behind a gateway shares the gateway's entry, and one of this
// machine takes none. With more entries wanted than the table's hard bound,
// gc_thresh3 (ip-sysctl.rst, "neigh/default/gc_thresh3"; arp(7)), the kernel
// pushes out entries still in use, and live hosts look silent: the probes to
// on-link hosts in flight are kept to half of it.
#ifndef DIAGRED_VECINDAD_H
#define DIAGRED_VECINDAD_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vecindad {

// On-link, behind a gateway (or nowhere a neighbour entry is made), or this
// machine's own.
enum class Alcance { enlace, lejos, local };

// A route of the local or the main table, as rtnetlink gives it (rtnetlink(7)):
// the network, its bytes in network order, its prefix, and what a host under
// it is. `local` routes come from the local table, which the kernel looks up
// first.
struct Ruta {
    std::uint8_t red[4];
    unsigned prefijo;
    Alcance alcance;
};

// What a host word is under these routes: the most specific main route that
// holds it (of several equally specific, the first, as the kernel lists them
// in the order of their metric), unless a local one does. A word that is not an IPv4 address in
// dotted form, or that no route holds, is taken as on-link, the safe side;
// "::1" is this machine.
Alcance alcance(const std::vector<Ruta>& rutas, const char* host);

// Probes to on-link hosts in flight at most, for a table bound of `umbral`
// entries: half of it, never fewer than 1.
std::size_t maxenlace(long umbral);

} // namespace vecindad

#endif
