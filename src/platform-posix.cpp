// The console requests of platform.h on POSIX systems, and the wiring of the
// stand-ins that write the adapter reports the Windows utilities would write.
#include "adaptadores.h"
#include "avisos-posix.h"
#include "informered.h"
#include "lectura.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

void escribir(int fd, const char* texto) {
    std::size_t n = std::strlen(texto);
    while (n > 0) {
        ssize_t hecho = write(fd, texto, n);
        if (hecho < 0 && errno == EINTR) {
            continue;
        }
        if (hecho <= 0) {
            return;
        }
        texto += hecho;
        n -= static_cast<std::size_t>(hecho);
    }
}

// Writes a whole report into a file opened in `modo`. False, said on standard
// error, when it cannot be written; an earlier report is removed then, so that
// it is never read as this run's.
bool volcar(const char* nombre, const char* modo, const std::string& texto) {
    std::FILE* out = std::fopen(nombre, modo);
    bool bien = out != nullptr && std::fwrite(texto.data(), 1, texto.size(), out) == texto.size();
    int error = errno;
    if (out != nullptr && std::fclose(out) != 0 && bien) {
        bien = false;
        error = errno;
    }
    if (!bien) {
        std::remove(nombre);
        avisarescritura(nombre, error);
    }
    return bien;
}

// A list saved as UTF-16 (as Windows PowerShell and Notepad's "Unicode" write
// it) is read as UTF-8, which the console shows: its text goes through a
// temporary file, in constant memory. Any other list is left as it is.
std::FILE* desdeutf16(std::FILE* lista) {
    bool grande = false;
    if (!marcautf16(lista, &grande)) {
        return lista;
    }
    std::FILE* texto = std::tmpfile();
    if (texto == nullptr) {
        std::fclose(lista);
        return nullptr;
    }
    LectorUtf16 lector{lista, grande};
    char bytes[4];
    for (long punto; (punto = lector.leer()) != EOF;) {
        std::fwrite(bytes, 1, utf8(punto, bytes), texto);
    }
    bool bien = std::ferror(lista) == 0 && std::fflush(texto) == 0 && std::ferror(texto) == 0;
    std::fclose(lista);
    if (!bien) {
        std::fclose(texto);
        return nullptr;
    }
    std::rewind(texto);
    return texto;
}

} // namespace

bool configuracion() {
    std::fflush(stdout);
    return volcar("configred.txt", "wb", red::informeconfiguracion(red::leermaquina(), "Linux"));
}

bool borrarinterfaces() {
    std::fflush(stdout);
    if (std::remove("interfaces.txt") == 0 || errno == ENOENT) {
        return true;
    }
    avisarescritura("interfaces.txt", errno);
    return false;
}

bool listainterfaces() {
    std::fflush(stdout);
    return volcar("interfaces.txt", "ab", red::informelista(red::leermaquina()));
}

std::FILE* abrirlista(const char* ruta) {
    // A device or a pipe is not opened at all, as opening one may wait or act;
    // the descriptor is checked again, as the name may change in between.
    struct stat nombre {};
    if (stat(ruta, &nombre) != 0 || !S_ISREG(nombre.st_mode)) {
        return nullptr;
    }
    int fd = open(ruta, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat abierto {};
    std::FILE* f = nullptr;
    if (fstat(fd, &abierto) == 0 && S_ISREG(abierto.st_mode) &&
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
        f = fdopen(fd, "rb");
    }
    if (f == nullptr) {
        close(fd);
        return nullptr;
    }
    return desdeutf16(f);
}

void pausa() {
    std::fflush(stdout);
    escribir(STDOUT_FILENO, "Presione una tecla para continuar . . . ");
    termios antes{};
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &antes) == 0) {
        termios cruda = antes;
        cruda.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        cruda.c_cc[VMIN] = 1;
        cruda.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &cruda);
        char tecla;
        while (read(STDIN_FILENO, &tecla, 1) < 0 && errno == EINTR) {
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &antes);
    }
    escribir(STDOUT_FILENO, "\n");
}

void limpiar() {
    std::fflush(stdout);
    if (isatty(STDOUT_FILENO)) {
        escribir(STDOUT_FILENO, "\033[H\033[2J\033[3J");
    }
}

} // namespace platform
