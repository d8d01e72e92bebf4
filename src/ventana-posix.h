// How many probes a sweep may have in flight at once on POSIX systems: as many
// as the descriptors still free can hold, each probe taking two.
#ifndef DIAGRED_VENTANA_POSIX_H
#define DIAGRED_VENTANA_POSIX_H

#include <cstddef>

namespace platform {

// How many probes the descriptors still free can hold, at most `pedida` and
// never below 1.
std::size_t cabida(std::size_t pedida);

} // namespace platform

#endif
