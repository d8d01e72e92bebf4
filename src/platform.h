// The requests that diagred makes of the world outside the program, but the
// probes (sondeos.h) and the turn at "ips.txt" (turno.h): the host list, the
// adapter reports, the logs, the console's pause and clear screen, and how the
// console shows a list's text. platform-posix.cpp or platform-win32.cpp
// answers them, as the build chooses.
#ifndef DIAGRED_PLATFORM_H
#define DIAGRED_PLATFORM_H

#include <cstdio>
#include <string>

namespace platform {

// A text of a host list as the console shows it: on Windows, in the
// console's output code page, with "?" for a letter it cannot show.
std::string delista(const char* texto);

// Opens a host list for reading: a regular file only, never a device, a pipe
// or a folder, and without blocking on it. Its text is given in the list text
// of the platform (UTF-8 on Windows, whatever its file holds; the file's own
// bytes elsewhere): a list saved as UTF-16 always goes through a
// conversion, and on Windows so does one in the console's code page. Null
// when it cannot be, with the reason in the user's words in *porque.
std::FILE* abrirlista(const char* ruta, std::string* porque);

// The working files below are regular files of the folder, never written
// through a link (or, on Windows, a reparse point); a FIFO, a device or a
// folder under their names never holds the program. A report's name that
// stands for anything else is replaced by a new file; a log's or "ips.txt"'s
// is left alone and refused. Every failure is said on standard error.

// Writes the full configuration report "configred.txt" and gives it open for
// reading from its start; null when it cannot be written, so that no earlier
// report is ever read as this run's.
std::FILE* configuracion();

// Removes "interfaces.txt"; a missing file is no failure and prints nothing.
// False when it is still there.
bool borrarinterfaces();

// Appends the list of adapters to "interfaces.txt" and gives it open for
// reading from its start; null as configuracion.
std::FILE* listainterfaces();

// Opens a log of the folder ("interfacesdns.txt", "interfacesconf.txt") for
// appending in text mode, creating it when missing; null when it cannot be.
std::FILE* abrirregistro(const char* nombre);

// Closes a log, or "barrido.csv"; false, said on standard error, when what was appended could
// not all be written. fallo is the C library's reason (errno) of a write that
// already failed, whose text the stream dropped; 0 when none did.
bool cerrarregistro(std::FILE* registro, const char* nombre, int fallo = 0);

// Opens "barrido.csv" for a sweep's results, in place of the last one, for
// writing its bytes as they are, unbuffered, so that each write reaches the
// file at once; null when it cannot be.
std::FILE* abrirbarrido();

// Cuts a file open for writing back to its first `largo` bytes, so that what
// a failed write left of a row goes; false when it cannot be.
bool cortar(std::FILE* f, long largo);

// Whether standard error is a console: a terminal, or a console window.
bool errorenconsola();

// Prints the prompt to press a key and waits for one.
void pausa();

// Clears the console.
void limpiar();

// Before the program ends with status 1: when it is the only program of its
// console, as when it was opened from Explorer, the window would close with
// the reason still unread, so it pauses first. Elsewhere it does nothing.
void retenerventana();

} // namespace platform

#endif
