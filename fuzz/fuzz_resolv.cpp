// Reads arbitrary resolver files: at most three servers, each an IPv4 address
// without zone or an IPv6 one, the zone only from a name this machine knows or
// a number.
#include "entrada.h"
#include "resolvconf.h"

#include <cstdlib>
#include <cstring>

namespace {

unsigned indice(const char* nombre) {
    return std::strcmp(nombre, "eth0") == 0 ? 2 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    std::FILE* f = abrirdatos(datos, n);
    std::vector<red::Servidor> servidores = red::leerresolv(f, indice);
    std::fclose(f);
    if (servidores.size() > red::maxservidores) {
        std::abort();
    }
    for (const red::Servidor& s : servidores) {
        if (!s.v6 && s.zona != 0) {
            std::abort();
        }
    }
    return 0;
}
