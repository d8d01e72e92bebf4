#include "ventana-posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

namespace platform {

namespace {

// Descriptors the set needs besides its probes: the signal descriptor,
// /dev/null, "ips.txt", "barrido.csv", the starts' event, a pipe's write end while a probe
// starts, and two for the C library's own use. Each probe holds two: its pipe
// and its process descriptor.
constexpr long reservados = 8;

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

} // namespace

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

} // namespace platform
