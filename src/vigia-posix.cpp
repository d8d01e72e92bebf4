#include "vigia-posix.h"

#include <cerrno>
#include <sys/resource.h>

namespace platform {

Vigia::Vigia(std::size_t maximo) : sondeados(maximo), duenos(maximo) {}

void Vigia::empezar() {
    n = 0;
    completos = true;
}

void Vigia::poner(int fd, short eventos, Plaza* de) {
    sondeados[n] = {fd, eventos, 0};
    duenos[n++] = de;
}

int Vigia::esperar(int espera, int corta) {
    int listos = poll(sondeados.data(), n, espera);
    if (listos < 0 && errno == EINVAL) {
        rlimit l{};
        nfds_t cabe = getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < n
                          ? static_cast<nfds_t>(l.rlim_cur)
                          : 0;
        completos = false;
        listos = poll(sondeados.data(), cabe, espera < corta ? espera : corta);
    }
    return listos < 0 ? 0 : listos;
}

bool Vigia::todos() const {
    return completos;
}

std::size_t Vigia::cuantos() const {
    return n;
}

const pollfd& Vigia::descriptor(std::size_t i) const {
    return sondeados[i];
}

Plaza* Vigia::de(std::size_t i) const {
    return duenos[i];
}

} // namespace platform
