#include "ventana-posix.h"

#include "sondeos.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Descriptors the set needs besides its probes and starters: the signal
// descriptor, /dev/null, "ips.txt", "barrido.csv", the starts' event, a
// pipe's ends while a probe starts, and two for the C library's own use.
// Each probe holds two: its pipe and its process descriptor.
constexpr long reservados = 8;

// What each ping costs in memory of its own, in KiB, as measured on Debian
// 12 (ping -n -c 4 -i 0.2 -W 1, live): its private pages (180 KiB of
// smaps_rollup's Private_Dirty), its page tables (VmPTE, 44 KiB) and its
// kernel stack (16 KiB). The program's own room for a probe, under 1 KiB, is
// within it.
constexpr unsigned long kibporsondeo = 240;

// Descriptors counted at most, and the highest limit taken as it is.
constexpr long maxcontados = 65536;
constexpr long maxlimite = 1L << 20;

// How many descriptors this process has open below `tope`: one inherited
// above it takes no room that a probe could have. The list of /proc/self/fd
// and, where /proc is not mounted, a look at each number give the same.
long abiertos(long tope) {
    long n = 0;
    if (cadaabierto([&n, tope](int fd) { n += fd < tope; })) {
        return n;
    }
    n = 0;
    for (int fd = 0; fd < tope; ++fd) {
        n += fcntl(fd, F_GETFD) != -1;
    }
    return n;
}

// Bytes read of a /proc file at most.
constexpr std::size_t maxproc = 4096;

// The first bytes of a /proc file, terminated; false when it cannot be read.
bool leerproc(const char* ruta, char (&datos)[maxproc]) {
    std::FILE* f = std::fopen(ruta, "re");
    if (f == nullptr) {
        return false;
    }
    std::size_t n = std::fread(datos, 1, maxproc - 1, f);
    std::fclose(f);
    datos[n] = '\0';
    return true;
}

// The tasks (threads included, as RLIMIT_NPROC counts them) of the user whose
// real ID is `uid`, as far as /proc shows them; -1 when it does not show this
// program among them (no /proc, an empty one, or another PID namespace's),
// as then what it shows is not what the kernel counts.
long tareasde(uid_t uid) {
    DIR* d = opendir("/proc");
    if (d == nullptr) {
        return -1;
    }
    long n = 0;
    bool propio = false;
    char ruta[64];
    char datos[maxproc];
    char yo[24];
    std::snprintf(yo, sizeof yo, "%ld", static_cast<long>(getpid()));
    while (dirent* e = readdir(d)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) {
            continue;
        }
        std::snprintf(ruta, sizeof ruta, "/proc/%.20s/status", e->d_name);
        if (leerproc(ruta, datos) && campoproc(datos, "\nUid:") == static_cast<long>(uid)) {
            long hilos = campoproc(datos, "\nThreads:");
            n += hilos > 0 ? hilos : 1;
            propio = propio || std::strcmp(e->d_name, yo) == 0;
        }
    }
    closedir(d);
    return propio ? n : -1;
}

void acotar(Medida* m, long cabe, Tope tope, unsigned long limite, bool subible) {
    cabe = cabe > 0 ? cabe : 0;
    if (static_cast<unsigned long>(cabe) < m->plazas) {
        m->plazas = static_cast<std::size_t>(cabe);
        m->tope = tope;
        m->limite = limite;
        m->subible = subible;
    }
}

} // namespace

long campoproc(const char* datos, const char* clave) {
    const char* p = std::strstr(datos, clave);
    if (p == nullptr) {
        return -1;
    }
    p += std::strlen(clave);
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    return std::isdigit(static_cast<unsigned char>(*p)) ? std::strtol(p, nullptr, 10) : -1;
}

bool cadaabierto(const std::function<void(int)>& hacer) {
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr) {
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (e == nullptr) {
            bool entero = errno == 0;
            closedir(d);
            return entero;
        }
        char* fin = nullptr;
        long fd = std::strtol(e->d_name, &fin, 10);
        if (fin != e->d_name && *fin == '\0' && fd >= 0 && fd <= INT_MAX && fd != dirfd(d)) {
            hacer(static_cast<int>(fd));
        }
    }
}

bool subirdescriptores(rlimit* dado) {
    if (getrlimit(RLIMIT_NOFILE, dado) != 0 || dado->rlim_cur >= dado->rlim_max) {
        return false;
    }
    rlimit alto = *dado;
    alto.rlim_cur = alto.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &alto) == 0;
}

void devolverdescriptores(const rlimit& dado) {
    setrlimit(RLIMIT_NOFILE, &dado);
}

Medida medirventana(std::size_t pedida, long propios) {
    Medida m;
    m.plazas = pedida;
    // A window of one is never lowered: its set needs no limit read.
    if (m.plazas <= 1) {
        m.plazas = 1;
        return m;
    }
    rlimit l{};
    if (getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur != RLIM_INFINITY) {
        long tope = l.rlim_cur > maxlimite ? maxlimite : static_cast<long>(l.rlim_cur);
        long libres =
            tope - abiertos(tope < maxcontados ? tope : maxcontados) - reservados - propios;
        // The hard limit is the administrator's to raise.
        acotar(&m, libres / 2, Tope::descriptores, static_cast<unsigned long>(l.rlim_cur), true);
    }
    // The kernel does not hold the superuser to RLIMIT_NPROC (fork(2)).
    if (getrlimit(RLIMIT_NPROC, &l) == 0 && l.rlim_cur != RLIM_INFINITY && getuid() != 0) {
        long suyas = tareasde(getuid());
        if (suyas >= 0) {
            acotar(&m, static_cast<long>(l.rlim_cur) - suyas, Tope::procesos,
                   static_cast<unsigned long>(l.rlim_cur), l.rlim_cur < l.rlim_max);
        }
    }
    char datos[maxproc];
    long disponible = leerproc("/proc/meminfo", datos) ? campoproc(datos, "MemAvailable:") : -1;
    if (disponible >= 0) {
        acotar(&m, disponible / static_cast<long>(kibporsondeo), Tope::memoria, 0, false);
    }
    m.plazas = m.plazas > 0 ? m.plazas : 1;
    return m;
}

long umbralvecinos() {
    long n = -1;
    if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/neigh/default/gc_thresh3", "re")) {
        if (std::fscanf(f, "%ld", &n) != 1) {
            n = -1;
        }
        std::fclose(f);
    }
    return n > 0 ? n : 1024;
}

// The test suite and the bench hold the window narrower through
// DIAGRED_VENTANA, to compare; nothing else sets it.
std::size_t maxventana() {
    const char* pedido = std::getenv("DIAGRED_VENTANA");
    char* fin = nullptr;
    unsigned long n = pedido != nullptr ? std::strtoul(pedido, &fin, 10) : 0;
    return n > 0 && n < techoventana && fin != nullptr && *fin == '\0' ? n : techoventana;
}

} // namespace platform
