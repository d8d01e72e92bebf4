#include "senales-posix.h"

#include <initializer_list>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

namespace {

// The signals that end the program: while probes run they are held back and
// read from a descriptor, so that every probe is killed before the program
// ends as they would have ended it. SIGPIPE is one of them: a console that
// went away ends the program too, but not before its probes. One that the
// program inherited as ignored (nohup's SIGHUP, a script's background job's
// SIGINT) ends nothing: held back, it would still be queued and read.
sigset_t finales() {
    sigset_t s;
    sigemptyset(&s);
    for (int senal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction actual {};
        if (sigaction(senal, nullptr, &actual) != 0 || actual.sa_handler != SIG_IGN) {
            sigaddset(&s, senal);
        }
    }
    return s;
}

} // namespace

int retenersenales(sigset_t* anterior) {
    // The descriptor is made before the signals are held back: without it
    // they are looked for in every round.
    sigset_t s = finales();
    int senales = signalfd(-1, &s, SFD_CLOEXEC | SFD_NONBLOCK);
    sigprocmask(SIG_BLOCK, &s, anterior);
    return senales;
}

int tomarsenal(int senales, bool listo) {
    if (listo) {
        signalfd_siginfo info{};
        if (read(senales, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            return static_cast<int>(info.ssi_signo);
        }
    } else if (senales < 0) {
        sigset_t s = finales();
        timespec nada{};
        int senal = sigtimedwait(&s, nullptr, &nada);
        if (senal > 0) {
            return senal;
        }
    }
    return 0;
}

void morirdesenal(int senal, const sigset_t* anterior) {
    std::signal(senal, SIG_DFL);
    sigprocmask(SIG_SETMASK, anterior, nullptr);
    raise(senal);
    sigset_t sola;
    sigemptyset(&sola);
    sigaddset(&sola, senal);
    sigprocmask(SIG_UNBLOCK, &sola, nullptr);
    _exit(128 + senal);
}

bool senalesignoradas(sigset_t* ignoradas) {
    sigemptyset(ignoradas);
    bool alguna = false;
    for (int senal = 1; senal < NSIG; ++senal) {
        struct sigaction actual {};
        if (sigaction(senal, nullptr, &actual) == 0 && actual.sa_handler == SIG_IGN) {
            sigaddset(ignoradas, senal);
            alguna = true;
        }
    }
    return alguna;
}

} // namespace platform
