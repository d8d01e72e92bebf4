// One probe's turn at "ips.txt" on POSIX systems. The file is opened once for
// the whole check, as a regular file and never through a link, and each turn
// holds it, writes the report over it from its start, cuts it to that length
// and reads it back. It is never emptied before a report is written: on ext4
// a file cut to nothing and written again is forced to disk when it is closed,
// which would cost each probe far more than the probe itself.
#include "turno.h"

#include "ficheros-posix.h"
#include "informeping.h"
#include "mensajes.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct Informeips::Estado {
    int fd = -1;            // "ips.txt", once a turn has opened it
    struct stat abierto {}; // what it was when opened
    off_t largo = -1;       // its length when last held, -1: unknown
    bool retenido = false;  // held by the turn under way
    char leido[4096];       // a report as read back from it
};

namespace {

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

// "ips.txt" is opened as a regular file of this folder, never through a link,
// and held; while another program holds it, `espera` is tended meanwhile.
// The descriptor stays open for the next turns, as long as the name still
// stands for that file. False when it cannot be written, said on standard
// error.
bool tomar(Informeips::Estado* e, Espera& espera) {
    for (int intento = 0;; ++intento) {
        if (e->fd < 0) {
            int error = 0;
            e->fd = abrirtrabajo(ping::nombreinforme, O_RDWR | O_CREAT | O_NONBLOCK,
                                 Plantado::rechazar, &error);
            if (e->fd >= 0 && fstat(e->fd, &e->abierto) != 0) {
                error = errno;
                cerrar(&e->fd);
            }
            if (e->fd < 0) {
                mensajes::avisartrabajo(ping::nombreinforme, error);
                return false;
            }
        }
        while (flock(e->fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
            espera.atender();
        }
        // Replaced or removed since it was opened, perhaps while another
        // program held it: the name is what counts. Its length is kept, so
        // that a report no shorter than the last needs no cut.
        struct stat nombre {};
        bool mismo = lstat(ping::nombreinforme, &nombre) == 0 &&
                     nombre.st_dev == e->abierto.st_dev && nombre.st_ino == e->abierto.st_ino;
        if (mismo || intento >= 100) {
            e->largo = mismo ? nombre.st_size : -1;
            e->retenido = true;
            return true;
        }
        cerrar(&e->fd);
    }
}

void soltar(Informeips::Estado* e) {
    if (e->retenido) {
        flock(e->fd, LOCK_UN);
        e->retenido = false;
    }
}

} // namespace

Informeips::Informeips() : estado(new Estado{}) {}

Informeips::~Informeips() {
    cerrar(&estado->fd);
}

Turno::Turno(Informeips& ips, const std::string& texto, Espera& espera) : ips(ips) {
    Informeips::Estado& e = *ips.estado;
    if (!tomar(&e, espera)) {
        return;
    }
    const auto largo = static_cast<off_t>(texto.size());
    ssize_t leido = -1;
    if (escribirdesdeinicio(e.fd, texto.data(), texto.size()) &&
        ((e.largo >= 0 && e.largo <= largo) || ftruncate(e.fd, largo) == 0)) {
        leido = leerdesdeinicio(e.fd, e.leido, sizeof e.leido);
    }
    if (leido >= 0 &&
        (fichero = fmemopen(e.leido, static_cast<std::size_t>(leido), "rb")) == nullptr) {
        errno = ENOMEM;
    }
    // Whatever failed is said here; a file that could not be held was said
    // already.
    if (fichero == nullptr) {
        int error = errno;
        mensajes::avisartrabajo(ping::nombreinforme, error);
        soltar(&e);
    }
}

Turno::~Turno() {
    if (fichero != nullptr) {
        std::fclose(fichero);
    }
    soltar(ips.estado.get());
}

std::FILE* Turno::informe() const {
    return fichero;
}

} // namespace platform
