// The console requests of platform.h on POSIX systems, and the wiring of the
// stand-ins that write the adapter reports the Windows utilities would write.
#include "platform.h"

#include "adaptadores.h"
#include "barrido.h"
#include "codificacion.h"
#include "ficheros-posix.h"
#include "informered.h"
#include "mensajes.h"
#include "senales-posix.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Writes n bytes; false, with errno set, when they cannot all be written.
bool escribir(int fd, const char* texto, std::size_t n) {
    while (n > 0) {
        ssize_t hecho = write(fd, texto, n);
        if (hecho < 0 && errno == EINTR) {
            continue;
        }
        if (hecho <= 0) {
            errno = hecho == 0 ? EIO : errno;
            return false;
        }
        texto += hecho;
        n -= static_cast<std::size_t>(hecho);
    }
    return true;
}

void escribir(int fd, const char* texto) {
    escribir(fd, texto, std::strlen(texto));
}

// Writes a whole report into a working file opened with `flags` and gives it
// open for reading from its start. Null, said on standard error, when it
// cannot be written; what was written then is cut away, so that a report of
// this run is never left in part.
std::FILE* volcar(const char* nombre, int flags, Plantado plantado, const std::string& texto) {
    int error = 0;
    int fd = abrirtrabajo(nombre, O_RDWR | flags, plantado, &error);
    if (fd < 0) {
        mensajes::avisartrabajo(nombre, error);
        return nullptr;
    }
    std::FILE* f = nullptr;
    if (escribir(fd, texto.data(), texto.size()) && lseek(fd, 0, SEEK_SET) == 0) {
        f = fdopen(fd, "rb");
    }
    if (f == nullptr) {
        error = errno;
        if (ftruncate(fd, 0) != 0) {
            // The report stays as it is; what failed is said below.
        }
        close(fd);
        mensajes::avisartrabajo(nombre, error);
    }
    return f;
}

// A list saved as UTF-16 (as Windows PowerShell and Notepad's "Unicode" write
// it) is read as UTF-8, which the console shows: its text goes through a
// temporary file, in constant memory. Any other list is left as it is.
std::FILE* desdeutf16(std::FILE* lista, std::string* porque) {
    bool grande = false;
    if (!marcautf16(lista, &grande)) {
        return lista;
    }
    std::FILE* texto = std::tmpfile();
    if (texto == nullptr) {
        *porque = "no se puede convertir de UTF-16: " + mensajes::razon(errno);
        std::fclose(lista);
        return nullptr;
    }
    utf16autf8(lista, texto, grande);
    bool bien = std::ferror(lista) == 0 && std::fflush(texto) == 0 && std::ferror(texto) == 0;
    int error = errno;
    std::fclose(lista);
    if (!bien) {
        *porque = "no se puede convertir de UTF-16: " + mensajes::razon(error);
        std::fclose(texto);
        return nullptr;
    }
    std::rewind(texto);
    return texto;
}

// Waits for one key on standard input, or for a signal that ends the
// program (read from `senales`, or looked for every 100 ms without it): the
// signal, or 0 once a key, the end of input or an error came.
int esperartecla(int senales) {
    for (;;) {
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {senales, POLLIN, 0}};
        int listos = poll(p, senales >= 0 ? 2 : 1, senales >= 0 ? -1 : 100);
        if (listos < 0 && errno != EINTR) {
            return 0;
        }
        int senal = tomarsenal(senales, senales >= 0 && listos > 0 && p[1].revents != 0);
        if (senal != 0) {
            return senal;
        }
        if (listos > 0 && p[0].revents != 0) {
            char tecla;
            ssize_t leido = read(STDIN_FILENO, &tecla, 1);
            if (leido >= 0 || (errno != EINTR && errno != EAGAIN)) {
                return 0;
            }
        }
    }
}

} // namespace

std::FILE* configuracion() {
    std::fflush(stdout);
    return volcar("configred.txt", 0, Plantado::reemplazar,
                  red::informeconfiguracion(red::leermaquina(), "Linux"));
}

bool borrarinterfaces() {
    std::fflush(stdout);
    if (unlink("interfaces.txt") == 0 || errno == ENOENT) {
        return true;
    }
    mensajes::avisartrabajo("interfaces.txt", errno);
    return false;
}

std::FILE* listainterfaces() {
    std::fflush(stdout);
    // Just removed: a name planted in between is refused, not written through.
    return volcar("interfaces.txt", O_APPEND | O_CREAT, Plantado::rechazar,
                  red::informelista(red::leermaquina()));
}

std::FILE* abrirregistro(const char* nombre) {
    return flujotrabajo(nombre, O_WRONLY | O_APPEND | O_CREAT, Plantado::rechazar, "ab");
}

bool cerrarregistro(std::FILE* registro, const char* nombre, int fallo) {
    // Said with the reason of the write that failed first.
    int error = fallo;
    if (error == 0 && std::fflush(registro) != 0) {
        error = errno;
    } else if (error == 0 && std::ferror(registro) != 0) {
        error = EIO;
    }
    if (std::fclose(registro) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        mensajes::avisartrabajo(nombre, error);
    }
    return error == 0;
}

std::FILE* abrirlista(const char* ruta, std::string* porque) {
    // A device or a pipe is not opened at all, as opening one may wait or act;
    // the descriptor is checked again, as the name may change in between.
    struct stat nombre {};
    if (stat(ruta, &nombre) != 0) {
        *porque = mensajes::razon(errno);
        return nullptr;
    }
    if (!S_ISREG(nombre.st_mode)) {
        *porque = mensajes::razon(mensajes::noregular);
        return nullptr;
    }
    int fd = open(ruta, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *porque = mensajes::razon(errno);
        return nullptr;
    }
    struct stat abierto {};
    std::FILE* f = nullptr;
    if (fstat(fd, &abierto) == 0 && S_ISREG(abierto.st_mode) &&
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
        f = fdopen(fd, "rb");
    }
    if (f == nullptr) {
        *porque = mensajes::razon(S_ISREG(abierto.st_mode) ? errno : mensajes::noregular);
        close(fd);
        return nullptr;
    }
    return desdeutf16(f, porque);
}

// Held for the whole sweep, as Windows holds it by its sharing mode: another
// program's sweep in this folder is refused it, rather than emptying it under
// this one's rows (which would leave a hole of zeros before the next row).
// It is emptied only once held.
std::FILE* abrirbarrido() {
    std::FILE* f = flujotrabajo(barrido::nombre, O_WRONLY | O_CREAT, Plantado::rechazar, "wb");
    if (f == nullptr) {
        return nullptr;
    }
    int error = 0;
    if (flock(fileno(f), LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? mensajes::enuso : errno;
    } else if (ftruncate(fileno(f), 0) != 0) {
        error = errno;
    }
    if (error != 0) {
        std::fclose(f);
        mensajes::avisartrabajo(barrido::nombre, error);
        return nullptr;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

bool cortar(std::FILE* f, long largo) {
    return ftruncate(fileno(f), static_cast<off_t>(largo)) == 0;
}

bool errorenconsola() {
    return isatty(STDERR_FILENO) == 1;
}

void pausa() {
    std::fflush(stdout);
    escribir(STDOUT_FILENO, "Presione una tecla para continuar . . . ");
    termios antes{};
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &antes) == 0) {
        // While the terminal takes keys one by one, unechoed, the signals
        // that end the program are held back and read, so that it is set
        // back before one ends the program: the shell or the program started
        // next in this terminal gets it as it was (Ctrl-C at the pause).
        sigset_t anterior;
        int senales = retenersenales(&anterior);
        termios cruda = antes;
        cruda.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        cruda.c_cc[VMIN] = 1;
        cruda.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &cruda);
        int senal = esperartecla(senales);
        tcsetattr(STDIN_FILENO, TCSANOW, &antes);
        if (senal != 0) {
            morirdesenal(senal, &anterior);
        }
        sigprocmask(SIG_SETMASK, &anterior, nullptr);
        if (senales >= 0) {
            close(senales);
        }
    }
    escribir(STDOUT_FILENO, "\n");
}

void limpiar() {
    std::fflush(stdout);
    if (isatty(STDOUT_FILENO)) {
        escribir(STDOUT_FILENO, "\033[H\033[2J\033[3J");
    }
}

// A terminal's window does not close with the program that ran in it.
void retenerventana() {}

// A list's bytes reach the terminal as they are, as the terminal reads them.
std::string delista(const char* texto) {
    return texto;
}

} // namespace platform
