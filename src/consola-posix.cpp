#include "consola-posix.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {

// Bytes written at a time: a terminal or a pipe that polled writable takes
// this much without blocking.
constexpr std::size_t trozo = 256;

// CR and "erase to the end of the line" (ECMA-48 EL): the cursor stands
// where the status line began.
const char borrado[] = "\r\033[K";

} // namespace

// The status line goes at once: it is not drawn again while the text waits,
// and what it shows would go stale meanwhile.
void Consola::poner(const char* texto) {
    apartar();
    pendiente += texto;
}

std::size_t Consola::pendientes() const {
    return pendiente.size() - escrito;
}

// The status line is not on the screen: poner cleared it, and it is not
// drawn while text waits.
bool Consola::escribir() {
    std::size_t n = pendientes();
    ssize_t hecho = write(STDOUT_FILENO, pendiente.data() + escrito, n < trozo ? n : trozo);
    if (hecho < 0 && errno == EPIPE) {
        return false;
    }
    if (hecho > 0) {
        escrito += static_cast<std::size_t>(hecho);
    } else if (hecho == 0 || (errno != EINTR && errno != EAGAIN)) {
        escrito = pendiente.size(); // no console to show it on
    }
    if (escrito == pendiente.size()) {
        pendiente.clear();
        escrito = 0;
    }
    return true;
}

bool Consola::despachar() {
    while (pendientes() > 0) {
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0) {
            return true;
        }
        if (!escribir()) {
            return false;
        }
    }
    return true;
}

void Consola::dibujar(const std::string& linea) {
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    if (pendientes() > 0 || poll(&p, 1, 0) <= 0) {
        return;
    }
    std::string texto = "\r" + linea + (borrado + 1);
    mostrado = write(STDERR_FILENO, texto.data(), texto.size()) > 0 || mostrado;
}

void Consola::apartar() {
    if (mostrado) {
        mostrado = false;
        while (write(STDERR_FILENO, borrado, sizeof borrado - 1) < 0 && errno == EINTR) {
        }
    }
}

bool Consola::visible() const {
    return mostrado;
}

} // namespace platform
