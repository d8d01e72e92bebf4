// What the probe set's loop waits on, through epoll(7): each descriptor is
// put in the set once, with a key that tells whose it is, and a round hands
// back only those that are ready, so that a round costs the same however
// many probes run. Its room for ready descriptors is made whole at the start,
// so that a round allocates nothing.
#ifndef DIAGRED_VIGIA_POSIX_H
#define DIAGRED_VIGIA_POSIX_H

#include <cstddef>
#include <cstdint>
#include <sys/epoll.h>
#include <vector>

namespace platform {

class Vigia {
  public:
    // Room for `maximo` ready descriptors in one round (at least one).
    explicit Vigia(std::size_t maximo);
    ~Vigia();
    Vigia(const Vigia&) = delete;
    Vigia& operator=(const Vigia&) = delete;

    // Waits on `fd` for `eventos` under `clave`. False when it cannot: no
    // epoll set, no room for one more watch (fs.epoll.max_user_watches), or a
    // file that epoll does not wait on (a regular file, /dev/null), which is
    // always ready; the caller then looks at it in every round.
    bool poner(int fd, std::uint32_t eventos, std::uint64_t clave);

    // No longer waits on `fd` (-1: one already closed). Called before it is
    // closed: a child being started may hold a copy of it, and the set would
    // go on reporting it.
    void quitar(int fd);

    // Waits at most `espera` milliseconds; how many descriptors are ready.
    int esperar(int espera);

    // The key of the i-th ready descriptor of the round.
    std::uint64_t clave(int i) const;

  private:
    int conjunto = -1;
    std::vector<epoll_event> listos;
};

} // namespace platform

#endif
