// The probe set on POSIX systems. Each probe runs `ping -n -c 4 -i 0.2 -W 1 --
// HOST` from PATH, never through a shell, in a process group of its own, its
// output and errors on a pipe of its own. One thread tends every probe in one
// poll loop over the pipes, the process descriptors, the console's output and
// a signal descriptor that turns Ctrl-C into killing every probe before the
// program ends. Nothing the loop does blocks: the console is written only as
// far as it takes, "ips.txt" is held only when it is free, and a system that
// refuses a new process is asked again once one of ours has ended.
#include "informeping.h"
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Seconds that one run of the ping utility may take.
constexpr int limiteping = 10;

// Descriptors the set needs besides its probes: the signal descriptor,
// /dev/null, "ips.txt" during a turn, a pipe's write end while a probe starts,
// and two for the C library's own use. Each probe holds two: its pipe and its
// process descriptor.
constexpr long reservados = 6;

// Console output held at most while the console is full; beyond it the check
// waits, still tending the probes and the signals.
constexpr std::size_t maxpendiente = 65536;

// Bytes written to the console at a time: a terminal or a pipe that polled
// writable takes this much without blocking.
constexpr std::size_t trozo = 256;

// Pieces of a probe's output read in one round, and when it has ended.
constexpr int piezasronda = 16;
constexpr int piezasfinal = 256;

// When the system refuses a new process or descriptor and none of ours runs,
// starting is tried again in growing steps, up to this long in all.
constexpr double primerpaso = 0.02;
constexpr double pasomaximo = 0.2;
constexpr double paciencia = 3.0;

// Longest wait of one round when an end can only be seen by looking for it.
constexpr int miradacorta = 10;

const char* const avisoping =
    "diagred: no se ha podido ejecutar ping; compruebe que esta instalado (iputils-ping).\n";

double ahora() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void cerrar(int* fd) {
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

// Why the system refused something, in the user's words.
std::string razon(int error) {
    switch (error) {
    case EAGAIN:
        return "el sistema no admite mas procesos de este usuario";
    case ENOMEM:
        return "no queda memoria";
    case EMFILE:
        return "el programa no puede abrir mas ficheros";
    case ENFILE:
        return "el sistema no puede abrir mas ficheros";
    case EACCES:
    case EPERM:
        return "permiso denegado";
    case EROFS:
        return "el sistema de ficheros es de solo lectura";
    case ENOSPC:
    case EDQUOT:
        return "no queda espacio en el disco";
    default:
        return "error " + std::to_string(error) + " del sistema";
    }
}

// A refusal that passes once the system has room again.
bool pasajero(int error) {
    return error == EAGAIN || error == ENOMEM || error == EMFILE || error == ENFILE;
}

// The notices of the probes, each given once in the program's run: what
// keeps ping from running is a fact of the machine, not of one host or check.
enum Aviso : unsigned { sinping = 1, sinsondeo = 2 };

void avisar(Aviso aviso, const std::string& texto) {
    static unsigned dados = 0;
    if ((dados & aviso) == 0) {
        dados |= aviso;
        std::fputs(texto.c_str(), stderr);
    }
}

// Says why ping could not be started for a host.
void avisarfallo(int error) {
    if (error == ENOENT || error == EACCES) {
        avisar(sinping, avisoping);
    } else {
        avisar(sinsondeo,
               "diagred: no se ha podido hacer ping a algunos hosts: " + razon(error) + ".\n");
    }
}

// Stands for "not a regular file" among the system's reasons.
constexpr int noregular = -1;

// Says why "ips.txt" cannot be written; the check ends there.
void avisarinforme(int error) {
    std::string texto;
    if (error == ELOOP) {
        texto = "diagred: \"ips.txt\" es un enlace simbolico; no se escribe a traves de el.\n";
    } else if (error == EISDIR || error == ENXIO || error == noregular) {
        texto = "diagred: \"ips.txt\" no es un fichero normal; no se escribe en el.\n";
    } else {
        texto =
            "diagred: no se puede escribir \"ips.txt\" en la carpeta de trabajo: " + razon(error) +
            ".\n";
    }
    std::fputs(texto.c_str(), stderr);
}

// The signals that end the program: while probes run they are held back and
// read from a descriptor, so that every probe is killed before the program
// ends as they would have ended it. SIGPIPE is one of them: a console that
// went away ends the program too, but not before its probes.
sigset_t finales() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGHUP);
    sigaddset(&s, SIGQUIT);
    sigaddset(&s, SIGPIPE);
    return s;
}

// How many descriptors this process has open.
long abiertos(long tope) {
    if (DIR* d = opendir("/proc/self/fd")) {
        long n = 0;
        while (dirent* e = readdir(d)) {
            n += e->d_name[0] != '.';
        }
        closedir(d);
        return n - 1; // the folder's own
    }
    long n = 0;
    for (int fd = 0; fd < tope; ++fd) {
        n += fcntl(fd, F_GETFD) != -1;
    }
    return n;
}

// How many probes the descriptors still free can hold.
std::size_t cabida(std::size_t pedida) {
    rlimit l{};
    if (getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur == RLIM_INFINITY) {
        return pedida > 0 ? pedida : 1;
    }
    long tope = l.rlim_cur > (1u << 20) ? (1L << 20) : static_cast<long>(l.rlim_cur);
    long n = (tope - abiertos(tope < 65536 ? tope : 65536) - reservados) / 2;
    if (n < static_cast<long>(pedida)) {
        pedida = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return pedida > 0 ? pedida : 1;
}

// Closes every descriptor above the standard ones, whoever opened it.
void cerrarheredados() {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) {
        return;
    }
#endif
    rlimit l{};
    long tope = getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < 65536
                    ? static_cast<long>(l.rlim_cur)
                    : 65536;
    for (long fd = 3; fd < tope; ++fd) {
        close(static_cast<int>(fd));
    }
}

// The child of vfork: it runs in the parent's memory until execvp, so it only
// makes system calls, and leaves the reason in *fallo when ping cannot start.
[[noreturn]] void ejecutar(char* const* argumentos, int nulo, int salida, const sigset_t* mascara,
                           volatile int* fallo) {
    // Its own process group, so that whatever it starts is killed with it, and
    // killed too should this program die without a chance to do it.
    if (setpgid(0, 0) != 0 || dup2(nulo, 0) < 0 || dup2(salida, 1) < 0 || dup2(salida, 2) < 0) {
        *fallo = errno != 0 ? errno : EINVAL;
        _exit(127);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    cerrarheredados();
    sigprocmask(SIG_SETMASK, mascara, nullptr);
    execvp(argumentos[0], argumentos);
    *fallo = errno != 0 ? errno : ENOENT;
    _exit(127);
}

void recoger(pid_t pid) {
    int estado;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

enum class Fase { libre, pendiente, corriendo, terminado };

// One probe: the start of its utility, the reading of its output and its end.
struct Sondeo {
    Fase fase = Fase::libre;
    unsigned long orden = 0; // when it was asked for: probes start in that order
    pid_t pid = -1;          // its process and process group; -1 once reaped
    int tubo = -1;           // read end of its output, -1 once closed
    int proceso = -1;        // process descriptor, -1 when there is none
    double plazo = 0;
    Final final = Final::terminado;
    Recuento recuento{};
    Lineas lineas{};
    char host[maxhost + 1]{};

    // Starts ping, its input on nulo, with the signal mask given; 0, or the
    // reason it could not start.
    int arrancar(int nulo, const sigset_t* mascara) {
        int t[2];
        if (pipe2(t, O_CLOEXEC) != 0) {
            return errno;
        }
        char nombre[] = "ping";
        char numerico[] = "-n";
        char cuenta[] = "-c";
        char cuatro[] = "4";
        char intervalo[] = "-i";
        char quinto[] = "0.2";
        char espera[] = "-W";
        char uno[] = "1";
        char fin[] = "--";
        char* argumentos[] = {nombre, numerico, cuenta, cuatro, intervalo, quinto,
                              espera, uno,      fin,    host,   nullptr};
        // vfork: the parent waits until the child has run execvp, which costs
        // a fraction of posix_spawnp's reset of every signal's action. This
        // program sets no signal handlers, so the child has nothing to reset.
        volatile int fallo = 0;
        pid_t hijo = vfork();
        if (hijo == 0) {
            ejecutar(argumentos, nulo, t[1], mascara, &fallo);
        }
        int error = hijo < 0 ? errno : fallo;
        close(t[1]);
        if (hijo > 0 && error != 0) {
            recoger(hijo);
        }
        if (error != 0) {
            close(t[0]);
            return error;
        }
        // Only this end is ours alone: it may be read without blocking.
        fcntl(t[0], F_SETFL, fcntl(t[0], F_GETFL) | O_NONBLOCK);
        pid = hijo;
        tubo = t[0];
        proceso = static_cast<int>(syscall(SYS_pidfd_open, hijo, 0));
        fase = Fase::corriendo;
        return 0;
    }

    // Whether its process has exited, without reaping it, so that its process
    // group cannot be taken by another process before it is killed.
    bool salido() const {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            return errno == ECHILD;
        }
        return info.si_pid == pid;
    }

    // Reads what its output holds, at most `piezas` pieces of it.
    void leer(int piezas) {
        char datos[4096];
        for (int i = 0; i < piezas && tubo >= 0; ++i) {
            ssize_t n = read(tubo, datos, sizeof datos);
            if (n > 0) {
                acumular(&lineas, datos, static_cast<std::size_t>(n), &recuento);
            } else if (n < 0 && errno == EAGAIN) {
                return;
            } else if (n == 0 || errno != EINTR) {
                cerrar(&tubo);
            }
        }
    }

    // Its process has exited: whatever it left running is killed with its
    // process group, what its output holds is read, and it is judged on that.
    void acabar() {
        kill(-pid, SIGKILL);
        leer(piezasfinal);
        recoger(pid);
        pid = -1;
        cerrar(&tubo);
        cerrar(&proceso);
        terminar(&lineas, &recuento);
        final = Final::terminado;
        fase = Fase::terminado;
    }

    // Stops it where it is, with all it started.
    void detener(Final como) {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            recoger(pid);
            pid = -1;
        }
        cerrar(&tubo);
        cerrar(&proceso);
        final = como;
        fase = Fase::terminado;
    }
};

struct Sondeos::Estado {
    std::vector<Sondeo> sondeos;
    int limite = limiteping;
    unsigned long pedidos = 0;
    sigset_t anterior{};
    int senales = -1; // -1: the signals are looked for in every round instead
    int nulo = -1;

    // The system's last refusal to start a probe, while it holds.
    int negado = 0;
    std::size_t corrianalnegar = 0; // ours running then: one must end first
    double reintento = 0;           // with none of ours running: when to ask again
    double paso = 0;
    double abandono = 0; // and when to give the host up

    // Console output not yet written, from `escrito` on.
    std::string pendiente;
    std::size_t escrito = 0;

    std::size_t corriendo() const {
        std::size_t n = 0;
        for (const Sondeo& s : sondeos) {
            n += s.fase == Fase::corriendo;
        }
        return n;
    }

    Sondeo* siguiente() {
        Sondeo* primero = nullptr;
        for (Sondeo& s : sondeos) {
            if (s.fase == Fase::pendiente && (primero == nullptr || s.orden < primero->orden)) {
                primero = &s;
            }
        }
        return primero;
    }

    // Starts the probes still waiting, in the order they were asked for, as
    // far as the system lets it. A refusal that passes is asked again once one
    // of ours has ended or, with none of ours running, in short steps for a
    // few seconds; only then is the host given up.
    void arrancarpendientes() {
        while (Sondeo* s = siguiente()) {
            std::size_t n = corriendo();
            double t = ahora();
            if (negado != 0 && ((n > 0 && n >= corrianalnegar) || (n == 0 && t < reintento))) {
                return;
            }
            if (nulo < 0) {
                nulo = open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            int error = nulo < 0 ? errno : s->arrancar(nulo, &anterior);
            if (error == 0) {
                s->plazo = ahora() + limite;
                negado = 0;
                abandono = 0;
                continue;
            }
            if (pasajero(error) && n > 0) {
                negado = error;
                corrianalnegar = n;
                abandono = 0;
                return;
            }
            if (pasajero(error)) {
                if (negado == 0 || abandono == 0) {
                    abandono = t + paciencia;
                    paso = primerpaso;
                }
                negado = error;
                if (t < abandono) {
                    reintento = t + paso;
                    paso = paso * 2 < pasomaximo ? paso * 2 : pasomaximo;
                    return;
                }
            }
            negado = 0;
            abandono = 0;
            avisarfallo(error);
            s->final = Final::noarranca;
            s->fase = Fase::terminado;
        }
    }

    void matartodos() {
        for (Sondeo& s : sondeos) {
            if (s.fase == Fase::corriendo) {
                s.detener(Final::agotado);
            } else if (s.fase == Fase::pendiente) {
                s.final = Final::noarranca;
                s.fase = Fase::terminado;
            }
        }
    }

    // A signal that ends the program arrived: every probe is killed, then the
    // signal is let through to end the program as it would have.
    [[noreturn]] void interrumpir(int senal) {
        matartodos();
        std::signal(senal, SIG_DFL);
        sigprocmask(SIG_SETMASK, &anterior, nullptr);
        raise(senal);
        sigset_t sola;
        sigemptyset(&sola);
        sigaddset(&sola, senal);
        sigprocmask(SIG_UNBLOCK, &sola, nullptr);
        _exit(128 + senal);
    }

    // Writes one piece of the console output; polled writable, it does not block.
    void escribir() {
        std::size_t n = pendiente.size() - escrito;
        ssize_t hecho = write(STDOUT_FILENO, pendiente.data() + escrito, n < trozo ? n : trozo);
        if (hecho > 0) {
            escrito += static_cast<std::size_t>(hecho);
        } else if (hecho < 0 && errno == EPIPE) {
            interrumpir(SIGPIPE);
        } else if (hecho == 0 || (errno != EINTR && errno != EAGAIN)) {
            escrito = pendiente.size(); // no console to show it on
        }
        if (escrito == pendiente.size()) {
            pendiente.clear();
            escrito = 0;
        }
    }

    // Writes the console output as far as the console takes it now.
    void despachar() {
        while (!pendiente.empty()) {
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            if (poll(&p, 1, 0) <= 0) {
                return;
            }
            escribir();
        }
    }

    // One round of the loop: waits at most `maxespera` seconds for output, an
    // end, a bound, a signal or room on the console, and takes what came.
    void atender(double maxespera) {
        std::vector<pollfd> fds;
        std::vector<Sondeo*> de;
        if (senales >= 0) {
            fds.push_back({senales, POLLIN, 0});
            de.push_back(nullptr);
        }
        if (!pendiente.empty()) {
            fds.push_back({STDOUT_FILENO, POLLOUT, 0});
            de.push_back(nullptr);
        }
        double t = ahora();
        double hasta = t + maxespera;
        bool mirar = senales < 0;
        for (Sondeo& s : sondeos) {
            if (s.fase != Fase::corriendo) {
                continue;
            }
            hasta = s.plazo < hasta ? s.plazo : hasta;
            if (s.tubo >= 0) {
                fds.push_back({s.tubo, POLLIN, 0});
                de.push_back(&s);
            }
            if (s.proceso >= 0) {
                fds.push_back({s.proceso, POLLIN, 0});
                de.push_back(&s);
            } else {
                mirar = true;
            }
        }
        if (negado != 0 && corriendo() == 0 && reintento < hasta) {
            hasta = reintento;
        }
        double resta = hasta - t;
        int espera = resta > 0 ? static_cast<int>(resta * 1000) + 1 : 0;
        if (mirar && espera > miradacorta) {
            espera = miradacorta;
        }
        int listos = poll(fds.data(), fds.size(), espera);
        if (listos < 0) {
            listos = 0;
        }
        tomarsenal(listos > 0 && senales >= 0 && fds[0].revents != 0);
        std::vector<Sondeo*> salidos;
        for (std::size_t i = 0; listos > 0 && i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == STDOUT_FILENO && de[i] == nullptr) {
                escribir();
            } else if (de[i] != nullptr && fds[i].fd == de[i]->tubo) {
                de[i]->leer(piezasronda);
            } else if (de[i] != nullptr && fds[i].fd == de[i]->proceso) {
                salidos.push_back(de[i]);
            }
        }
        for (Sondeo* s : salidos) {
            s->acabar();
        }
        t = ahora();
        for (Sondeo& s : sondeos) {
            if (s.fase != Fase::corriendo) {
                continue;
            }
            // A bound ends only a probe still running: one that ended while
            // nobody looked is judged on what it printed.
            bool salido = (s.proceso < 0 || t >= s.plazo) && s.salido();
            if (salido) {
                s.acabar();
            } else if (t >= s.plazo) {
                s.detener(Final::agotado);
            }
        }
        arrancarpendientes();
    }

    // Takes a signal that ends the program, from its descriptor when it is
    // ready, or straight from the pending ones when there is no descriptor.
    void tomarsenal(bool listo) {
        if (listo) {
            signalfd_siginfo info{};
            if (read(senales, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                interrumpir(static_cast<int>(info.ssi_signo));
            }
        } else if (senales < 0) {
            sigset_t s = finales();
            timespec nada{};
            int senal = sigtimedwait(&s, nullptr, &nada);
            if (senal > 0) {
                interrumpir(senal);
            }
        }
    }

    // Opens and holds "ips.txt" as a regular file of this folder, never through
    // a link; while another program holds it the probes are tended meanwhile.
    // The descriptor, or -1 when it cannot be written (said on standard error).
    int tomarinforme() {
        for (int intento = 0;; ++intento) {
            int fd = open("ips.txt", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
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
                (lstat("ips.txt", &nombre) == 0 && nombre.st_dev == abierto.st_dev &&
                 nombre.st_ino == abierto.st_ino)) {
                return fd;
            }
            close(fd);
        }
    }
};

Sondeos::Sondeos(std::size_t ventana, int limite) : estado(new Estado{}) {
    std::fflush(stdout);
    Estado& e = *estado;
    e.sondeos.resize(cabida(ventana));
    e.limite = limite > 0 ? limite : limiteping;
    e.nulo = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The descriptor is made before the signals are held back: without it
    // they are looked for in every round.
    sigset_t s = finales();
    e.senales = signalfd(-1, &s, SFD_CLOEXEC | SFD_NONBLOCK);
    sigprocmask(SIG_BLOCK, &s, &e.anterior);
}

Sondeos::~Sondeos() {
    estado->matartodos();
    vaciar();
    cerrar(&estado->senales);
    cerrar(&estado->nulo);
    sigprocmask(SIG_SETMASK, &estado->anterior, nullptr);
}

std::size_t Sondeos::ventana() const {
    return estado->sondeos.size();
}

int Sondeos::lanzar(const char* host) {
    std::size_t n = 0;
    while (estado->sondeos[n].fase != Fase::libre) {
        ++n;
    }
    Sondeo& s = estado->sondeos[n];
    s = Sondeo{};
    s.fase = Fase::pendiente;
    s.orden = ++estado->pedidos;
    std::snprintf(s.host, sizeof s.host, "%s", host);
    estado->arrancarpendientes();
    return static_cast<int>(n);
}

void Sondeos::esperar(int n) {
    while (estado->sondeos[static_cast<std::size_t>(n)].fase != Fase::terminado) {
        estado->atender(estado->limite);
    }
}

void Sondeos::imprimir(const char* texto) {
    estado->pendiente += texto;
    estado->despachar();
    while (estado->pendiente.size() - estado->escrito > maxpendiente) {
        estado->atender(estado->limite);
    }
}

void Sondeos::vaciar() {
    while (!estado->pendiente.empty()) {
        estado->atender(estado->limite);
    }
}

void Sondeos::matartodos() {
    estado->matartodos();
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
        escribirinformeping(fichero, s.host, s.recuento, s.final, e.limite);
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
