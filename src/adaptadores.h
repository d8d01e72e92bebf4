// The machine's adapters as plain data: what the configuration report and the
// adapter list are written from. adaptadores-linux.cpp reads it from rtnetlink
// and the resolver's files, adaptadores-win32.cpp from the IP helper API.
#ifndef DIAGRED_ADAPTADORES_H
#define DIAGRED_ADAPTADORES_H

#include <cstdint>
#include <string>
#include <vector>

namespace red {

enum class Tipo { ethernet, inalambrica, bucle, tunel, puente, ppp, otro };

// An IPv4 address, its bytes in network order, with its prefix length.
struct Direccion {
    std::uint8_t bytes[4];
    unsigned prefijo;
};

// A default gateway of an adapter, with its route's metric.
struct Pasarela {
    std::uint8_t bytes[4];
    std::uint32_t metrica;
};

// A DNS server: IPv4 (4 bytes) or IPv6 (16 bytes), with its zone as an
// interface index (0 when it has none). An IPv6 address read from a file keeps
// the text it was written with, without its zone, to be shown as written.
struct Servidor {
    bool v6;
    std::uint8_t bytes[16];
    std::uint32_t zona;
    char escrito[48];
};

struct Adaptador {
    unsigned indice;
    std::string nombre;
    Tipo tipo;
    bool habilitado; // administratively up
    bool conectado;  // has a carrier
    std::vector<Direccion> direcciones;
    std::vector<Pasarela> pasarelas;  // lowest metric first
    std::vector<Servidor> servidores; // DNS servers of this adapter alone
};

struct Maquina {
    std::vector<Adaptador> adaptadores; // in interface-index order
    // The resolver's servers, in its order: each one under every adapter but
    // loopback, or, when it has a zone, under that adapter alone.
    std::vector<Servidor> servidores;
};

// Reads this machine's adapters and DNS servers.
Maquina leermaquina();

} // namespace red

#endif
