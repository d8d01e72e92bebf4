// One probe's turn at "ips.txt" on POSIX systems. The file is opened once for
// the whole set, as a regular file and never through a link, and each turn
// holds it, writes the report over it from its start, cuts it to that length
// and reads it back. It is never emptied before a report is written: on ext4
// a file cut to nothing and written again is forced to disk when it is closed,
// which would cost each probe far more than the probe itself.
#include "avisos-posix.h"
#include "ficheros-posix.h"
#include "sondeos-posix.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Longest report a probe writes: its host and the utility's first line, with
// the fixed text around them.
constexpr std::size_t maxinforme = 1024;

// Writes the whole of `datos` at the file's start; false with errno set.
bool escribirdesdeinicio(int fd, const char* datos, std::size_t n) {
    std::size_t hecho = 0;
    while (hecho < n) {
        ssize_t k = pwrite(fd, datos + hecho, n - hecho, static_cast<off_t>(hecho));
        if (k < 0 && errno == EINTR) {
            continue;
        }
        if (k <= 0) {
            errno = k == 0 ? EIO : errno;
            return false;
        }
        hecho += static_cast<std::size_t>(k);
    }
    return true;
}

// Reads the file from its start into `destino`, as far as it holds: a regular
// file gives less than was asked only at its end.
ssize_t leerdesdeinicio(int fd, char* destino, std::size_t n) {
    ssize_t k;
    while ((k = pread(fd, destino, n, 0)) < 0 && errno == EINTR) {
    }
    return k;
}

} // namespace

// "ips.txt" is opened as a regular file of this folder, never through a link,
// and held; while another program holds it the probes are tended meanwhile.
// The descriptor stays open for the next turns, as long as the name still
// stands for that file.
int Sondeos::Estado::tomarinforme() {
    for (int intento = 0;; ++intento) {
        if (informe < 0) {
            int error = 0;
            informe = abrirtrabajo(ping::nombreinforme, O_RDWR | O_CREAT | O_NONBLOCK,
                                   Plantado::rechazar, &error);
            if (informe >= 0 && fstat(informe, &abierto) != 0) {
                error = errno;
                cerrar(&informe);
            }
            if (informe < 0) {
                avisartrabajo(ping::nombreinforme, error);
                return -1;
            }
        }
        while (flock(informe, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
            atender(0.01);
        }
        // Replaced or removed since it was opened, perhaps while another
        // program held it: the name is what counts. Its length is kept, so
        // that a report no shorter than the last needs no cut.
        struct stat nombre {};
        bool mismo = lstat(ping::nombreinforme, &nombre) == 0 && nombre.st_dev == abierto.st_dev &&
                     nombre.st_ino == abierto.st_ino;
        if (mismo || intento >= 100) {
            largoinforme = mismo ? nombre.st_size : -1;
            return informe;
        }
        cerrar(&informe);
    }
}

Turno::Turno(Sondeos& sondeos, int n) : fichero(nullptr), cerrojo(-1) {
    Sondeos::Estado& e = *sondeos.estado;
    int fd = e.tomarinforme();
    cerrojo = fd;
    char texto[maxinforme];
    long largo = 0;
    if (n >= 0) {
        const Sondeo& s = e.sondeos[static_cast<std::size_t>(n)];
        std::FILE* m = fmemopen(texto, sizeof texto, "wb");
        largo = -1;
        if (m != nullptr) {
            ping::escribirinformeping(m, s.host, s.recuento, s.final, e.limite);
            largo = std::ftell(m);
            std::fclose(m);
        }
        e.sondeos[static_cast<std::size_t>(n)] = Sondeo{};
    }
    ssize_t leido = -1;
    if (fd >= 0 && largo < 0) {
        errno = ENOMEM;
    } else if (fd >= 0 && escribirdesdeinicio(fd, texto, static_cast<std::size_t>(largo)) &&
               ((e.largoinforme >= 0 && e.largoinforme <= largo) ||
                ftruncate(fd, static_cast<off_t>(largo)) == 0)) {
        leido = leerdesdeinicio(fd, e.leido, sizeof e.leido);
    }
    if (leido >= 0 &&
        (fichero = fmemopen(e.leido, static_cast<std::size_t>(leido), "rb")) == nullptr) {
        errno = ENOMEM;
    }
    // Whatever failed is said here; a file that could not be held was said
    // already.
    if (fd >= 0 && fichero == nullptr) {
        avisartrabajo(ping::nombreinforme, errno);
        flock(fd, LOCK_UN);
        cerrojo = -1;
    }
}

Turno::~Turno() {
    if (fichero != nullptr) {
        std::fclose(fichero);
    }
    if (cerrojo >= 0) {
        flock(static_cast<int>(cerrojo), LOCK_UN);
    }
}

std::FILE* Turno::informe() const {
    return fichero;
}

} // namespace platform
