#include "plazas-posix.h"

#include <ctime>

namespace platform {

std::size_t corriendo(const std::vector<Plaza>& plazas) {
    std::size_t n = 0;
    for (const Plaza& p : plazas) {
        n += p.fase == Fase::corriendo;
    }
    return n;
}

std::size_t vecinos(const std::vector<Plaza>& plazas) {
    std::size_t n = 0;
    for (const Plaza& p : plazas) {
        n += p.enlace && (p.fase == Fase::corriendo || p.fase == Fase::arrancando);
    }
    return n;
}

Plaza* siguiente(std::vector<Plaza>* plazas) {
    Plaza* primera = nullptr;
    for (Plaza& p : *plazas) {
        if (p.fase == Fase::pendiente && (primera == nullptr || p.orden < primera->orden)) {
            primera = &p;
        }
    }
    return primera;
}

double ahora() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace platform
