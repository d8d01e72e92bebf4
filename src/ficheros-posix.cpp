#include "ficheros-posix.h"

#include "mensajes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Tries at replacing a name that others keep planting again.
constexpr int intentos = 100;

// Opens the name as it stands: O_NOFOLLOW refuses a link (ELOOP), O_NONBLOCK
// keeps a FIFO or a device from holding the open, and fstat tells what was
// opened (open(2), fstat(2)).
int abrirnombre(const char* nombre, int flags, int* error) {
    int fd = open(nombre, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno == EISDIR || errno == ENXIO ? mensajes::noregular : errno;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = mensajes::noregular;
        close(fd);
        return -1;
    }
    return fd;
}

// Removes whatever the name stands for but a folder, and makes a new regular
// file there: O_EXCL with O_NOFOLLOW fails on any name, a dangling link
// included, that was planted again in between.
int reemplazarnombre(const char* nombre, int flags, int* error) {
    for (int i = 0; i < intentos; ++i) {
        if (unlink(nombre) != 0 && errno != ENOENT) {
            *error = errno == EISDIR ? mensajes::noregular : errno;
            return -1;
        }
        int fd = open(nombre, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            *error = errno;
            return fd;
        }
    }
    *error = EEXIST;
    return -1;
}

} // namespace

int abrirtrabajo(const char* nombre, int flags, Plantado plantado, int* error) {
    *error = 0;
    int fd = plantado == Plantado::reemplazar ? reemplazarnombre(nombre, flags, error)
                                              : abrirnombre(nombre, flags, error);
    // Once a regular file, it reads and writes as any other.
    if (fd >= 0 && (flags & O_NONBLOCK) == 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

std::FILE* flujotrabajo(const char* nombre, int flags, Plantado plantado, const char* modo) {
    int error = 0;
    int fd = abrirtrabajo(nombre, flags, plantado, &error);
    std::FILE* f = fd >= 0 ? fdopen(fd, modo) : nullptr;
    if (fd >= 0 && f == nullptr) {
        error = errno;
        close(fd);
    }
    if (f == nullptr) {
        mensajes::avisartrabajo(nombre, error);
    }
    return f;
}

void cerrar(int* fd) {
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

} // namespace platform
