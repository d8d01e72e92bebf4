// Texts between the console's code page, in which the person at the console
// types and reads, and the UTF-16 of the Windows API.
#ifndef DIAGRED_CONSOLA_WIN32_H
#define DIAGRED_CONSOLA_WIN32_H

#include <string>

namespace platform {

// A text typed at the console, in UTF-16; empty when it cannot be converted.
std::wstring ancho(const char* texto);

// A UTF-16 text as the console's code page writes it, which is how the person
// at the console types it; empty when it cannot be converted.
std::string estrecho(const wchar_t* texto);

// A UTF-8 text in UTF-16, with U+FFFD for bytes that are no UTF-8.
std::wstring desdeutf8(const char* texto);

// A UTF-16 text as the console's output code page shows it: "?" for a letter
// it cannot show, never a look-alike, so that no text seems to be what it is
// not.
std::string mostrar(const wchar_t* texto, int n);

// The same in the code page given.
std::string mostrarenpagina(unsigned pagina, const wchar_t* texto, int n);

// The console's output code page; the OEM one when there is no console.
unsigned paginasalida();

} // namespace platform

#endif
