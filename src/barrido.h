// The results of a sweep, kept in "barrido.csv" as a Spanish spreadsheet
// program opens it with a double-click: one header line, then one row for
// each verdict in the order of the verdicts; fields separated by ";", lines
// ended by CR LF, and a field quoted as RFC 4180 says when it holds ";", a
// quote or a line end. Pure: texts in, texts out.
#ifndef DIAGRED_BARRIDO_H
#define DIAGRED_BARRIDO_H

#include <string>

namespace barrido {

// The file's name in the working folder.
constexpr const char* nombre = "barrido.csv";

// The header line.
constexpr const char* cabecera = "host;responde;ms\r\n";

// A text as one field of the file. A text that a spreadsheet would take for
// a formula (one that begins with "=", "+", "-", "@", a tab or a CR) is kept
// as text: a quote mark before it, and the field quoted.
std::string campo(const char* texto);

// The row of one verdict: the host as the list gives it, "si" or "no", and
// for a host that answered, its average in milliseconds.
std::string fila(const char* host, bool responde, int media);

} // namespace barrido

#endif
