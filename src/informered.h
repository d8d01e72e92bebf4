// The configuration report ("configred.txt") and the adapter list
// ("interfaces.txt"): written from plain adapter data, with CR LF line ends, in
// the layout of the Spanish Windows utilities, and scanned back for one
// adapter's section. The columns and read limits below are shared by both
// sides. Pure: the same on every platform.
#ifndef DIAGRED_INFORMERED_H
#define DIAGRED_INFORMERED_H

#include "adaptadores.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace red {

// Byte of a label line's colon: the value shown is the text from here (the
// colon, a blank and the value).
constexpr std::size_t columnadospuntos = 45;
// Byte where a label line's value begins, as the DNS log takes it.
constexpr std::size_t columnavalor = columnadospuntos + 2;
// Byte where a further value begins on its continuation line of blanks.
constexpr std::size_t columnacontinuacion = 39;

// Room for a line read by the header scan (99 characters) and by the
// section scan (149).
constexpr std::size_t largocabecera = 100;
constexpr std::size_t largoseccion = 150;

// A label line: three blanks, the label, " ." padding up to the colon at byte
// 45, a blank, and the value.
std::string lineaetiqueta(const std::string& etiqueta, const std::string& valor);

// The full configuration report; `sistema` names the system in its heading.
std::string informeconfiguracion(const Maquina& m, const char* sistema);

// The adapter list, as one run of the Windows command appends it.
std::string informelista(const Maquina& m);

// Whether a configuration report has the layout of the Spanish utility that
// the scan reads: a header line holding "Adaptador" and ending in a colon, and
// a label line holding "IPv4" or "Estado de los medios" with its colon at
// byte 45. An empty report, or one of another language, has not.
bool formatoespanol(std::FILE* informe);

// Turns the first colon of a line into a line feed.
void refactor(char* marcador);

// Scans a configuration report for the section of the adapter named by inet1 (a
// line, its line feed included), printing to salida what it finds and
// appending each DNS server to dnslog. Returns the system's reason (errno) when
// an address could not be written to dnslog, and 0 when every one was;
// *hallado tells whether any line was taken for the adapter's header.
int escanear(std::FILE* informe, const char* inet1, std::FILE* salida, std::FILE* dnslog,
             bool* hallado = nullptr);

} // namespace red

#endif
