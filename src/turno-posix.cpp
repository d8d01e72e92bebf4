// One probe's turn at "ips.txt" on POSIX systems: the file is opened once, as
// a regular file and never through a link, held, emptied, written and read
// back through that one descriptor.
#include "avisos-posix.h"
#include "sondeos-posix.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// "ips.txt" is opened as a regular file of this folder, never through a link,
// and held; while another program holds it the probes are tended meanwhile.
int Sondeos::Estado::tomarinforme() {
    for (int intento = 0;; ++intento) {
        int fd =
            open(ping::nombreinforme, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            avisarinforme(errno);
            return -1;
        }
        struct stat abierto {};
        if (fstat(fd, &abierto) != 0 || !S_ISREG(abierto.st_mode)) {
            close(fd);
            avisarinforme(noregular);
            return -1;
        }
        while (flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
            atender(0.01);
        }
        // Replaced while another program held it: the name is what counts.
        struct stat nombre {};
        if (intento >= 100 ||
            (lstat(ping::nombreinforme, &nombre) == 0 && nombre.st_dev == abierto.st_dev &&
             nombre.st_ino == abierto.st_ino)) {
            return fd;
        }
        close(fd);
    }
}

Turno::Turno(Sondeos& sondeos, int n) : fichero(nullptr), cerrojo(-1) {
    Sondeos::Estado& e = *sondeos.estado;
    int fd = e.tomarinforme();
    cerrojo = fd;
    if (fd >= 0 && (ftruncate(fd, 0) != 0 || (fichero = fdopen(fd, "w+b")) == nullptr)) {
        avisarinforme(errno);
    }
    if (fichero != nullptr && n >= 0) {
        const Sondeo& s = e.sondeos[static_cast<std::size_t>(n)];
        ping::escribirinformeping(fichero, s.host, s.recuento, s.final, e.limite);
    }
    if (fichero != nullptr && (std::fflush(fichero) != 0 || std::ferror(fichero) != 0)) {
        avisarinforme(errno);
        std::fclose(fichero);
        fichero = nullptr;
        cerrojo = -1;
    }
    if (fichero != nullptr) {
        std::rewind(fichero);
    }
    if (n >= 0) {
        e.sondeos[static_cast<std::size_t>(n)] = Sondeo{};
    }
}

Turno::~Turno() {
    if (fichero != nullptr) {
        std::fclose(fichero);
    } else if (cerrojo >= 0) {
        close(static_cast<int>(cerrojo));
    }
}

std::FILE* Turno::informe() const {
    return fichero;
}

} // namespace platform
