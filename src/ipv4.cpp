#include "ipv4.h"

namespace ipv4 {

bool leer(const char** p, std::uint8_t b[4], bool ceros) {
    const char* s = *p;
    std::uint8_t leidos[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *s++ != '.') {
            return false;
        }
        unsigned n = 0;
        int cifras = 0;
        const char* inicio = s;
        while (*s >= '0' && *s <= '9' && cifras < 4) {
            n = n * 10 + static_cast<unsigned>(*s - '0');
            ++s;
            ++cifras;
        }
        if (cifras == 0 || cifras > 3 || n > 255 || (!ceros && inicio[0] == '0' && cifras > 1)) {
            return false;
        }
        leidos[i] = static_cast<std::uint8_t>(n);
    }
    for (int i = 0; i < 4; ++i) {
        b[i] = leidos[i];
    }
    *p = s;
    return true;
}

} // namespace ipv4
