#include "vigia-posix.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform {

Vigia::Vigia(std::size_t maximo)
    : conjunto(epoll_create1(EPOLL_CLOEXEC)), listos(maximo > 0 ? maximo : 1) {}

Vigia::~Vigia() {
    if (conjunto >= 0) {
        close(conjunto);
    }
}

bool Vigia::poner(int fd, std::uint32_t eventos, std::uint64_t clave) {
    epoll_event e{};
    e.events = eventos;
    e.data.u64 = clave;
    return conjunto >= 0 && epoll_ctl(conjunto, EPOLL_CTL_ADD, fd, &e) == 0;
}

void Vigia::quitar(int fd) {
    if (conjunto >= 0 && fd >= 0) {
        epoll_ctl(conjunto, EPOLL_CTL_DEL, fd, nullptr);
    }
}

int Vigia::esperar(int espera) {
    int n = conjunto >= 0
                ? epoll_wait(conjunto, listos.data(), static_cast<int>(listos.size()), espera)
                : poll(nullptr, 0, espera);
    return n > 0 && conjunto >= 0 ? n : 0;
}

std::uint64_t Vigia::clave(int i) const {
    return listos[static_cast<std::size_t>(i)].data.u64;
}

} // namespace platform
