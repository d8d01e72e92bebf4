#include "sonda-posix.h"

#include "ventana-posix.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <sys/mman.h>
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

// Stack of a child that shares its parent's memory until it executes ping:
// room for execvp's copy of PATH, which the kernel bounds to 128 KiB.
constexpr std::size_t largopila = 256 * 1024;

// What the child of a start is given; `fallo` is where it leaves the reason
// when ping cannot start.
struct Hijo {
    char* const* argumentos;
    const Comun* comun;
    int salida;         // its output's write end
    bool compartida;    // it shares its parent's descriptor table
    volatile int fallo; // 0, the reason, or sinaparte
};

// A shared table the kernel cannot part cheaply: the child leaves at once.
constexpr int sinaparte = -1;

// The child runs on a stack that AddressSanitizer does not know, in its
// parent's memory: what the sanitizer does before a call that never returns
// (unpoisoning the thread's own stack) would write over the parent's.
#if defined(__GNUC__) || defined(__clang__)
#define SINSANEAR __attribute__((no_sanitize("address")))
#else
#define SINSANEAR
#endif

// The child: it runs in the parent's memory until execvp, so it only makes
// system calls. A child that shares the table first keeps a table of its own
// with only the descriptors below the tope, before it touches any.
[[noreturn]] SINSANEAR void ejecutar(Hijo* h) {
    const Comun& c = *h->comun;
    if (h->compartida) {
#ifdef SYS_close_range
        if (syscall(SYS_close_range, static_cast<unsigned>(c.tope), ~0U, CLOSE_RANGE_UNSHARE) !=
            0) {
            h->fallo = sinaparte;
            _exit(127);
        }
#else
        h->fallo = sinaparte;
        _exit(127);
#endif
    }
    // Its own process group, so that whatever it starts is killed with it, and
    // killed too should this program die without a chance to do it.
    if (setpgid(0, 0) != 0 || dup2(c.nulo, 0) < 0 || dup2(h->salida, 1) < 0 ||
        dup2(h->salida, 2) < 0) {
        h->fallo = errno != 0 ? errno : EINVAL;
        _exit(127);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!c.marcados) {
        cerrarheredados();
    }
    if (c.devolver) {
        setrlimit(RLIMIT_NOFILE, &c.ficheros);
    }
    // Ping starts as from a fresh shell: every signal at its default action
    // and none blocked, whatever this program inherited (a signal ignored by
    // nohup or by a script's background job stays ignored across execvp).
    // This program sets no handlers, so only the inherited ignored ones need
    // resetting; the child has dispositions of its own (clone(2): no
    // CLONE_SIGHAND), so the parent keeps its own.
    if (c.ignoradas != nullptr) {
        struct sigaction defecto {};
        defecto.sa_handler = SIG_DFL;
        for (int senal = 1; senal < NSIG; ++senal) {
            if (sigismember(c.ignoradas, senal) == 1) {
                sigaction(senal, &defecto, nullptr);
            }
        }
    }
    sigset_t vacia;
    sigemptyset(&vacia);
    sigprocmask(SIG_SETMASK, &vacia, nullptr);
    execvp(h->argumentos[0], h->argumentos);
    h->fallo = errno != 0 ? errno : ENOENT;
    _exit(127);
}

SINSANEAR int correr(void* h) {
    ejecutar(static_cast<Hijo*>(h));
}

void recoger(pid_t pid) {
    int estado;
    while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
}

// Starts the child and waits until it has executed ping or failed: on the
// starter's stack with CLONE_VFORK, as vfork does, or by vfork itself.
pid_t engendrar(Hijo* h, Arrancador* l) {
    if (l == nullptr || !l->listo()) {
        pid_t hijo = vfork();
        if (hijo == 0) {
            ejecutar(h);
        }
        return hijo;
    }
    int compartir = h->compartida ? CLONE_FILES : 0;
    return clone(correr, static_cast<char*>(l->pila) + l->largo,
                 CLONE_VM | CLONE_VFORK | compartir | SIGCHLD, h);
}

} // namespace

// Marks every descriptor above the standard ones close-on-exec, whoever opened
// it; false where the system cannot. A child that has only to execute then
// leaves them to the kernel, after its parent has been let go. Before Linux
// 5.11 (close_range(2): CLOSE_RANGE_CLOEXEC) each one that /proc/self/fd
// lists is marked: a child's own closing loop only reaches the descriptor
// limit, and one inherited above it would reach ping.
bool marcarheredados() {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return true;
    }
#endif
    bool todos = true;
    bool entero = cadaabierto([&todos](int fd) {
        // One closed since it was listed needs no mark.
        int banderas = fd >= 3 ? fcntl(fd, F_GETFD) : -1;
        if (banderas >= 0 && (banderas & FD_CLOEXEC) == 0 &&
            fcntl(fd, F_SETFD, banderas | FD_CLOEXEC) != 0) {
            todos = false;
        }
    });
    return entero && todos;
}

Arrancador::Arrancador(int nulo) {
    hueco = nulo >= 0 ? fcntl(nulo, F_DUPFD_CLOEXEC, 0) : -1;
    // A page without access below the stack: a child that overflows it
    // dies alone, before it touches the parent's memory.
    std::size_t pagina = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* m = mmap(nullptr, largopila + pagina, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (m != MAP_FAILED && mprotect(m, pagina, PROT_NONE) == 0) {
        pila = m;
        largo = largopila + pagina;
    } else if (m != MAP_FAILED) {
        munmap(m, largopila + pagina);
    }
}

Arrancador::~Arrancador() {
    if (pila != nullptr) {
        munmap(pila, largo);
    }
    cerrar(&hueco);
}

bool Arrancador::listo() const {
    return hueco >= 0 && pila != nullptr;
}

int Sondeo::arrancar(Comun* c, Arrancador* l) {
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
    Hijo h{argumentos, c, t[1], false, 0};
    // The write end goes where the child, which keeps only the descriptors
    // below the tope, finds it.
    if (l != nullptr && l->listo() && c->nulo >= 0 && c->nulo < c->tope && l->hueco < c->tope &&
        c->aparte.load(std::memory_order_relaxed) && dup3(t[1], l->hueco, O_CLOEXEC) >= 0) {
        close(t[1]);
        h.salida = l->hueco;
        h.compartida = true;
    }
    pid_t hijo = engendrar(&h, l);
    if (h.compartida && hijo > 0 && h.fallo == sinaparte) {
        // An older kernel: from now on every child gets a copy of the table.
        recoger(hijo);
        c->aparte.store(false, std::memory_order_relaxed);
        h.compartida = false;
        h.fallo = 0;
        hijo = engendrar(&h, l);
    }
    int error = hijo < 0 ? errno : h.fallo;
    if (h.salida == t[1]) {
        close(t[1]);
    } else {
        // The starter's descriptor holds the null device again, so that the
        // output's only write end is the child's.
        dup3(c->nulo, l->hueco, O_CLOEXEC);
    }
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

bool Sondeo::leer(int piezas) {
    char datos[4096];
    for (int i = 0; i < piezas && tubo >= 0; ++i) {
        ssize_t n = read(tubo, datos, sizeof datos);
        if (n > 0) {
            ping::acumular(&lineas, datos, static_cast<std::size_t>(n), &recuento);
        } else if (n < 0 && errno == EAGAIN) {
            return false;
        } else if (n == 0 || errno != EINTR) {
            return true;
        }
    }
    return false;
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
