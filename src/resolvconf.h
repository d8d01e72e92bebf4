// The DNS servers of a resolver file laid out as /etc/resolv.conf, read exactly
// as glibc's resolver reads them.
#ifndef DIAGRED_RESOLVCONF_H
#define DIAGRED_RESOLVCONF_H

#include "adaptadores.h"

#include <cstdio>
#include <vector>

namespace red {

// The servers glibc uses.
constexpr std::size_t maxservidores = 3;

// Gives the interface index of a zone name, 0 when there is none of that name.
using Indicezona = unsigned (*)(const char* nombre);

// Reads the first maxservidores "nameserver" lines that glibc takes from the
// file: the keyword at the very start of a line and followed by a blank or a
// tab, the address up to the next blank, tab or line end, as an IPv4 address
// in any form that inet_aton takes whole, or as an IPv6 address with an
// optional zone. Lines of any length are read in constant memory, with what
// glibc makes of them.
std::vector<Servidor> leerresolv(std::FILE* f, Indicezona indice);

// Whether every server is one of systemd-resolved's local stubs, 127.0.0.53
// and 127.0.0.54 (false when there is none).
bool solostubs(const std::vector<Servidor>& servidores);

} // namespace red

#endif
