#include "vecindad.h"

#include "ipv4.h"

#include <cstring>

namespace vecindad {

namespace {

// An IPv4 address in dotted form, and nothing after it, into b.
bool leeripv4(const char* texto, std::uint8_t b[4]) {
    return ipv4::leer(&texto, b) && *texto == '\0';
}

bool contiene(const Ruta& r, const std::uint8_t b[4]) {
    // A prefix of 0 skips the loop, so a default route holds every address.
    unsigned resta = r.prefijo > 32 ? 32 : r.prefijo;
    for (int i = 0; i < 4 && resta > 0; ++i) {
        unsigned bits = resta < 8 ? resta : 8;
        // For a /25, the fourth byte has 1 bit left: 0xFF << 7 is 0x7F80, which the cast cuts to
        // 0x80.
        auto mascara = static_cast<std::uint8_t>(0xFF << (8 - bits));
        if ((r.red[i] & mascara) != (b[i] & mascara)) {
            return false;
        }
        resta -= bits;
    }
    return true;
}

} // namespace

Alcance alcance(const std::vector<Ruta>& rutas, const char* host) {
    std::uint8_t b[4];
    if (!leeripv4(host, b)) {
        return std::strcmp(host, "::1") == 0 ? Alcance::local : Alcance::enlace;
    }
    const Ruta* mejor = nullptr;
    for (const Ruta& r : rutas) {
        if (!contiene(r, b)) {
            continue;
        }
        if (r.alcance == Alcance::local) {
            return Alcance::local;
        }
        if (mejor == nullptr || r.prefijo > mejor->prefijo) {
            mejor = &r;
        }
    }
    return mejor != nullptr ? mejor->alcance : Alcance::enlace;
}

std::size_t maxenlace(long umbral) {
    return umbral >= 2 ? static_cast<std::size_t>(umbral / 2) : 1;
}

} // namespace vecindad
