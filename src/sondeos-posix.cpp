// The probe set on POSIX systems. Each probe runs `ping -n -c 4 -i 0.2 -W 1 --
// HOST` from PATH, never through a shell, in a process group of its own, its
// output and errors on a pipe of its own. One thread tends every probe in one
// poll loop over the pipes, the process descriptors and a signal descriptor
// that turns Ctrl-C into killing every probe before the program ends.
#include "informeping.h"
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Seconds that one run of the ping utility may take.
constexpr int limiteping = 10;

// Descriptors kept aside for the standard ones, the host list, the reports
// and the signal descriptor; each probe holds two (its pipe and its process).
constexpr rlim_t reservados = 16;

const char* const aviso =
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

// The signals that end the program: while probes run they are held back and
// read from a descriptor, so that every probe is killed before the program
// ends as they would have ended it.
sigset_t finales() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGHUP);
    sigaddset(&s, SIGQUIT);
    return s;
}

// How many probes the process's limits can hold.
std::size_t cabida(std::size_t pedida) {
    rlimit l{};
    if (getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur != RLIM_INFINITY) {
        rlim_t n = l.rlim_cur > reservados + 2 ? (l.rlim_cur - reservados) / 2 : 1;
        if (n < pedida) {
            pedida = static_cast<std::size_t>(n);
        }
    }
    if (getrlimit(RLIMIT_NPROC, &l) == 0 && l.rlim_cur != RLIM_INFINITY && geteuid() != 0) {
        rlim_t n = l.rlim_cur > 2 * reservados ? l.rlim_cur - 2 * reservados : 1;
        if (n < pedida) {
            pedida = static_cast<std::size_t>(n);
        }
    }
    return pedida > 0 ? pedida : 1;
}

// Says once in the program's run that ping cannot be started: a missing
// utility is a fact of the machine, not of one probe or one check.
void avisar() {
    static bool avisado = false;
    if (!avisado) {
        avisado = true;
        std::fputs(aviso, stderr);
    }
}

// The child of vfork: it runs in the parent's memory until execvp, so it only
// makes system calls, and leaves the reason in *fallo when ping cannot start.
[[noreturn]] void arrancar(char* const* argumentos, int salida, const sigset_t* mascara,
                           volatile int* fallo) {
    // Its own process group, so that whatever it starts is killed with it, and
    // killed too should this program die without a chance to do it.
    int nulo = open("/dev/null", O_RDONLY);
    if (setpgid(0, 0) != 0 || nulo < 0 || dup2(nulo, 0) < 0 || dup2(salida, 1) < 0 ||
        dup2(salida, 2) < 0) {
        *fallo = errno != 0 ? errno : EINVAL;
        _exit(127);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (nulo > 2) {
        close(nulo);
    }
    sigprocmask(SIG_SETMASK, mascara, nullptr);
    execvp(argumentos[0], argumentos);
    *fallo = errno != 0 ? errno : ENOENT;
    _exit(127);
}

} // namespace

struct Sondeo {
    bool ocupado;   // the place holds a probe
    bool terminado; // its result is known
    pid_t grupo;    // its process and process group; -1 once reaped
    int tubo;       // read end of its output, -1 once closed
    int proceso;    // process descriptor, -1 when none
    double plazo;
    Final final;
    Recuento recuento;
    Lineas lineas;
    char host[maxhost + 1];
};

struct Sondeos::Estado {
    std::vector<Sondeo> sondeos;
    int limite;
    sigset_t anterior;
    int senales;

    // Whether the probe has ended, without reaping it, so that its process
    // group cannot be taken by another process before it is killed.
    static bool acabado(const Sondeo& s) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(s.grupo), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            return errno != EINTR;
        }
        return info.si_pid == s.grupo;
    }

    // Kills what is left of the probe's process group and reaps its process.
    static void recoger(Sondeo* s) {
        if (s->grupo > 0) {
            kill(-s->grupo, SIGKILL);
            int estado;
            while (waitpid(s->grupo, &estado, 0) < 0 && errno == EINTR) {
            }
            s->grupo = -1;
        }
        cerrar(&s->proceso);
    }

    void finalizar(Sondeo* s, Final final) {
        recoger(s);
        cerrar(&s->tubo);
        if (final == Final::terminado) {
            terminar(&s->lineas, &s->recuento);
        }
        s->final = final;
        s->terminado = true;
    }

    void leer(Sondeo* s) {
        char datos[4096];
        ssize_t n = read(s->tubo, datos, sizeof datos);
        if (n > 0) {
            acumular(&s->lineas, datos, static_cast<std::size_t>(n), &s->recuento);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            cerrar(&s->tubo);
        }
    }

    // A signal that ends the program arrived: every probe is killed, then the
    // signal is let through to end the program as it would have.
    void interrumpir() {
        signalfd_siginfo info{};
        if (read(senales, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
            return;
        }
        for (Sondeo& s : sondeos) {
            if (s.ocupado && !s.terminado) {
                finalizar(&s, Final::agotado);
            }
        }
        int senal = static_cast<int>(info.ssi_signo);
        std::signal(senal, SIG_DFL);
        sigprocmask(SIG_SETMASK, &anterior, nullptr);
        raise(senal);
        sigset_t sola;
        sigemptyset(&sola);
        sigaddset(&sola, senal);
        sigprocmask(SIG_UNBLOCK, &sola, nullptr);
        _exit(128 + senal);
    }

    // One round of the loop: waits for output, an end or a bound, and takes it.
    void atender() {
        std::vector<pollfd> fds;
        std::vector<Sondeo*> de;
        fds.push_back({senales, POLLIN, 0});
        de.push_back(nullptr);
        double cercano = ahora() + limite;
        bool sinproceso = false;
        for (Sondeo& s : sondeos) {
            if (!s.ocupado || s.terminado) {
                continue;
            }
            if (s.plazo < cercano) {
                cercano = s.plazo;
            }
            if (s.tubo >= 0) {
                fds.push_back({s.tubo, POLLIN, 0});
                de.push_back(&s);
            }
            if (s.proceso >= 0) {
                fds.push_back({s.proceso, POLLIN, 0});
                de.push_back(&s);
            } else {
                sinproceso = true;
            }
        }
        double resta = cercano - ahora();
        int espera = resta > 0 ? static_cast<int>(resta * 1000) + 1 : 0;
        // Without a process descriptor an end is only seen by looking for it.
        if (sinproceso && espera > 5) {
            espera = 5;
        }
        int listos = poll(fds.data(), fds.size(), espera);
        if (listos < 0 && errno != EINTR) {
            listos = 0;
        }
        if (listos > 0 && fds[0].revents != 0) {
            interrumpir();
        }
        for (std::size_t i = 1; listos > 0 && i < fds.size(); ++i) {
            if (fds[i].revents != 0 && fds[i].fd == de[i]->tubo) {
                leer(de[i]);
            }
        }
        double t = ahora();
        for (Sondeo& s : sondeos) {
            if (!s.ocupado || s.terminado) {
                continue;
            }
            if (s.tubo < 0 && acabado(s)) {
                finalizar(&s, Final::terminado);
            } else if (t >= s.plazo) {
                finalizar(&s, Final::agotado);
            }
        }
    }

    // Starts ping with vfork: the parent waits until the child has run execvp,
    // which costs a fraction of posix_spawnp's reset of every signal's action.
    // This program sets no signal handlers, so the child has nothing to reset;
    // it only puts back the signal mask it had before the probes.
    pid_t lanzar(char* const* argumentos, int salida, int* error) {
        volatile int fallo = 0;
        pid_t pid = vfork();
        if (pid == 0) {
            arrancar(argumentos, salida, &anterior, &fallo);
        }
        if (pid < 0) {
            *error = errno;
            return -1;
        }
        if (fallo != 0) {
            int estado;
            while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
            }
            *error = fallo;
            return -1;
        }
        return pid;
    }

    bool alguno() const {
        for (const Sondeo& s : sondeos) {
            if (s.ocupado && !s.terminado) {
                return true;
            }
        }
        return false;
    }

    // Runs the utility for the probe; false when it could not start.
    bool arrancarping(Sondeo* s) {
        int tubo[2];
        if (pipe2(tubo, O_CLOEXEC) != 0) {
            return false;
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
        char* argumentos[] = {nombre, numerico, cuenta, cuatro,  intervalo, quinto,
                              espera, uno,      fin,    s->host, nullptr};
        int error = 0;
        pid_t pid = lanzar(argumentos, tubo[1], &error);
        // Out of processes while others run: wait for one of them to end.
        while (pid < 0 && error == EAGAIN && alguno()) {
            atender();
            pid = lanzar(argumentos, tubo[1], &error);
        }
        close(tubo[1]);
        if (pid < 0) {
            close(tubo[0]);
            if (error != EAGAIN) {
                avisar();
            }
            return false;
        }
        s->grupo = pid;
        s->tubo = tubo[0];
        s->proceso = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        return true;
    }
};

Sondeos::Sondeos(std::size_t ventana, int limite) : estado(new Estado{}) {
    estado->sondeos.resize(cabida(ventana));
    estado->limite = limite > 0 ? limite : limiteping;
    sigset_t s = finales();
    sigprocmask(SIG_BLOCK, &s, &estado->anterior);
    estado->senales = signalfd(-1, &s, SFD_CLOEXEC | SFD_NONBLOCK);
}

Sondeos::~Sondeos() {
    matartodos();
    cerrar(&estado->senales);
    sigprocmask(SIG_SETMASK, &estado->anterior, nullptr);
}

std::size_t Sondeos::ventana() const {
    return estado->sondeos.size();
}

int Sondeos::lanzar(const char* host) {
    std::fflush(stdout);
    int n = 0;
    while (estado->sondeos[static_cast<std::size_t>(n)].ocupado) {
        ++n;
    }
    Sondeo& s = estado->sondeos[static_cast<std::size_t>(n)];
    s = Sondeo{};
    s.ocupado = true;
    s.grupo = -1;
    s.tubo = -1;
    s.proceso = -1;
    std::snprintf(s.host, sizeof s.host, "%s", host);
    s.plazo = ahora() + estado->limite;
    if (!estado->arrancarping(&s)) {
        s.final = Final::noarranca;
        s.terminado = true;
    }
    return n;
}

void Sondeos::esperar(int n) {
    while (!estado->sondeos[static_cast<std::size_t>(n)].terminado) {
        estado->atender();
    }
}

bool Sondeos::escribirinforme(int n) {
    std::fflush(stdout);
    std::FILE* ips = std::fopen("ips.txt", "wb");
    if (n >= 0) {
        Sondeo& s = estado->sondeos[static_cast<std::size_t>(n)];
        if (ips != nullptr) {
            escribirinformeping(ips, s.host, s.recuento, s.final, estado->limite);
        }
        s.ocupado = false;
    }
    if (ips == nullptr) {
        return false;
    }
    bool bien = std::ferror(ips) == 0;
    return std::fclose(ips) == 0 && bien;
}

void Sondeos::matartodos() {
    for (Sondeo& s : estado->sondeos) {
        if (s.ocupado && !s.terminado) {
            estado->finalizar(&s, Final::agotado);
        }
    }
}

Turno::Turno() {
    int fd = open("ips.txt", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        fd = open("ips.txt", O_RDONLY | O_CLOEXEC);
    }
    while (fd >= 0 && flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    cerrojo = fd;
}

Turno::~Turno() {
    if (cerrojo >= 0) {
        close(static_cast<int>(cerrojo));
    }
}

} // namespace platform
