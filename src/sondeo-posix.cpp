#include "sondeo-posix.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Pieces of a probe's output read once it has ended.
constexpr int piezasfinal = 256;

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
[[noreturn]] void ejecutar(char* const* argumentos, int nulo, int salida, bool marcados,
                           const sigset_t* ignoradas, volatile int* fallo) {
    // Its own process group, so that whatever it starts is killed with it, and
    // killed too should this program die without a chance to do it.
    if (setpgid(0, 0) != 0 || dup2(nulo, 0) < 0 || dup2(salida, 1) < 0 || dup2(salida, 2) < 0) {
        *fallo = errno != 0 ? errno : EINVAL;
        _exit(127);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!marcados) {
        cerrarheredados();
    }
    // Ping starts as from a fresh shell: every signal at its default action
    // and none blocked, whatever this program inherited (a signal ignored by
    // nohup or by a script's background job stays ignored across execvp).
    // This program sets no handlers, so only the inherited ignored ones need
    // resetting; the child of vfork has dispositions of its own (clone(2): no
    // CLONE_SIGHAND), so the parent keeps its own.
    if (ignoradas != nullptr) {
        struct sigaction defecto {};
        defecto.sa_handler = SIG_DFL;
        for (int senal = 1; senal < NSIG; ++senal) {
            if (sigismember(ignoradas, senal) == 1) {
                sigaction(senal, &defecto, nullptr);
            }
        }
    }
    sigset_t vacia;
    sigemptyset(&vacia);
    sigprocmask(SIG_SETMASK, &vacia, nullptr);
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

int Sondeo::arrancar(int nulo, bool marcados, const sigset_t* ignoradas) {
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
    // a fraction of posix_spawnp's reset of every signal's action; the child
    // resets only the few signals that the set found ignored.
    volatile int fallo = 0;
    pid_t hijo = vfork();
    if (hijo == 0) {
        ejecutar(argumentos, nulo, t[1], marcados, ignoradas, &fallo);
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
    // Only this end is ours alone: it may be read without blocking. A pipe's
    // read end has no other status flag to keep.
    fcntl(t[0], F_SETFL, O_NONBLOCK);
    pid = hijo;
    tubo = t[0];
    proceso = static_cast<int>(syscall(SYS_pidfd_open, hijo, 0));
    return 0;
}

bool Sondeo::salido() const {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return errno == ECHILD;
    }
    return info.si_pid == pid;
}

void Sondeo::leer(int piezas) {
    char datos[4096];
    for (int i = 0; i < piezas && tubo >= 0; ++i) {
        ssize_t n = read(tubo, datos, sizeof datos);
        if (n > 0) {
            ping::acumular(&lineas, datos, static_cast<std::size_t>(n), &recuento);
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else if (n == 0 || errno != EINTR) {
            cerrar(&tubo);
        }
    }
}

void Sondeo::acabar() {
    kill(-pid, SIGKILL);
    leer(piezasfinal);
    recoger(pid);
    pid = -1;
    cerrar(&tubo);
    cerrar(&proceso);
    ping::cerrarlineas(&lineas, &recuento);
    final = ping::Final::terminado;
}

void Sondeo::detener(ping::Final como) {
    if (pid > 0) {
        kill(-pid, SIGKILL);
        recoger(pid);
        pid = -1;
    }
    cerrar(&tubo);
    cerrar(&proceso);
    final = como;
}

} // namespace platform
