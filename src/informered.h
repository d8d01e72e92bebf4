// The configuration report ("configred.txt") and the adapter list
// ("interfaces.txt") written from plain adapter data, with CR LF line ends, in
// the layout of the Spanish Windows utilities. Pure: the same on every platform.
#ifndef DIAGRED_INFORMERED_H
#define DIAGRED_INFORMERED_H

#include "adaptadores.h"

#include <string>

namespace red {

// A label line: three blanks, the label, " ." padding up to the colon at byte
// 45, a blank, and the value.
std::string lineaetiqueta(const std::string& etiqueta, const std::string& valor);

// The full configuration report; `sistema` names the system in its heading.
std::string informeconfiguracion(const Maquina& m, const char* sistema);

// The adapter list, as one run of the Windows command appends it.
std::string informelista(const Maquina& m);

} // namespace red

#endif
