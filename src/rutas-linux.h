// The routes that tell which hosts of a sweep are on-link, read through
// rtnetlink: the probe set's, to hold on-link probes to the neighbour table's
// bound.
#ifndef DIAGRED_RUTAS_LINUX_H
#define DIAGRED_RUTAS_LINUX_H

#include "vecindad.h"

#include <vector>

namespace rutas {

// Reads the routes of the local and the main table, as far as they tell
// which hosts are on-link; none when they cannot be read whole.
std::vector<vecindad::Ruta> leerrutas();

} // namespace rutas

#endif
