// What one round of the probe set's loop waits on, through poll(2): the
// descriptors of the round, each with the place it belongs to (null for the
// set's own), kept whole from the start so that a round allocates nothing.
#ifndef DIAGRED_VIGIA_POSIX_H
#define DIAGRED_VIGIA_POSIX_H

#include "plazas-posix.h"

#include <cstddef>
#include <poll.h>
#include <vector>

namespace platform {

class Vigia {
  public:
    // Room for `maximo` descriptors in one round.
    explicit Vigia(std::size_t maximo);

    // Begins a round: nothing is waited on.
    void empezar();

    // Waits on `fd` for `eventos` in this round.
    void poner(int fd, short eventos, Plaza* de);

    // Waits at most `espera` milliseconds; how many are ready. poll(2)
    // refuses more descriptors than the descriptor limit, which may have been
    // lowered under the running set (prlimit): then only the first ones, in
    // the order they were put, are waited on, at most `corta` milliseconds,
    // and todos() is false until the next round.
    int esperar(int espera, int corta);

    bool todos() const;

    // The descriptors of the round, as poll left them.
    std::size_t cuantos() const;
    const pollfd& descriptor(std::size_t i) const;
    Plaza* de(std::size_t i) const;

  private:
    std::vector<pollfd> sondeados;
    std::vector<Plaza*> duenos;
    std::size_t n = 0;
    bool completos = true;
};

} // namespace platform

#endif
