// A probe's verdict, which both the sweep and the single probe give: its
// report written into "ips.txt" and read back while the file is held, judged
// from its tail, and printed. And the end of a check that fails.
#ifndef DIAGRED_VEREDICTO_H
#define DIAGRED_VEREDICTO_H

#include "lectura.h"
#include "sondeos.h"
#include "turno.h"

namespace veredicto {

// Ends the process with status 1, once the person at the console has had the
// chance to read why (see platform::retenerventana).
[[noreturn]] void fallar();

// Asks for the probe of a word read from the console or a host list, or of an
// address of a range; -1 when the word was refused or is no host to hand to
// the utility.
int pedirsondeo(platform::Sondeos& sondeos, const char* direccion, Palabra leida,
                platform::Texto texto);

// Writes probe n's report to "ips.txt" (n < 0: only empties it, for a word that
// was never probed), reads it back and prints the verdict, naming the host as
// `mostrado` shows it. validar (40 bytes) gets the report's final figure, "ms"
// and a line feed, or "ERROR". "ips.txt" is held from the writing to the
// reading, so that another program in the same folder cannot swap it, and let
// go before the verdict is printed. A report that cannot be written ends the
// process. Whether the host answered.
bool dar(platform::Sondeos& sondeos, platform::Informeips& ips, int n, const char* mostrado,
         char* validar);

} // namespace veredicto

#endif
