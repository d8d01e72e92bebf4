#include "paciencia-posix.h"

#include <cerrno>

namespace platform {

namespace {

// When the system refuses and none of ours runs, starting is tried again in
// growing steps, up to this long in all.
constexpr double primerpaso = 0.02;
constexpr double pasomaximo = 0.2;
constexpr double paciencia = 3.0;

// A refusal that passes once the system has room again.
bool pasajero(int error) {
    return error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE;
}

} // namespace

bool Paciencia::hay() const {
    return error != 0;
}

bool Paciencia::esperar(std::size_t corriendo, double ahora) const {
    return error != 0 &&
           ((corriendo > 0 && corriendo >= corrian) || (corriendo == 0 && ahora < otravez));
}

double Paciencia::reintento() const {
    return otravez;
}

void Paciencia::exito() {
    olvidar();
    agotada = false;
}

bool Paciencia::rechazo(int e, std::size_t corriendo, double ahora) {
    if (pasajero(e) && corriendo > 0) {
        olvidar();
        error = e;
        corrian = corriendo;
        return true;
    }
    if (pasajero(e) && !agotada) {
        if (error == 0 || abandono == 0) {
            abandono = ahora + paciencia;
            paso = primerpaso;
        }
        error = e;
        if (ahora < abandono) {
            otravez = ahora + paso;
            paso = paso * 2 < pasomaximo ? paso * 2 : pasomaximo;
            return true;
        }
        agotada = true;
    }
    olvidar();
    return false;
}

void Paciencia::olvidar() {
    error = 0;
    corrian = 0;
    otravez = 0;
    paso = 0;
    abandono = 0;
}

} // namespace platform
