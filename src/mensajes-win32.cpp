// The reasons and notices of mensajes.h on Windows, from the system's error
// codes and the C library's errno.
#include "mensajes.h"

#include "ficheros-win32.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>

namespace mensajes {

void avisartrabajo(const char* nombre, unsigned long error) {
    Rechazo rechazo = error == platform::enlace      ? Rechazo::enlace
                      : error == platform::noregular ? Rechazo::noregular
                                                     : Rechazo::sistema;
    trabajo(nombre, rechazo, " (error " + std::to_string(error) + " del sistema)");
}

void avisarfallo(const wchar_t* programa, unsigned long error) {
    // Once in the program's run for each program: what keeps it from starting
    // is a fact of the machine, not of one host or one check.
    static const wchar_t* dichos[4] = {};
    for (const wchar_t*& dicho : dichos) {
        if (dicho != nullptr && std::wcscmp(dicho, programa) == 0) {
            return;
        }
        if (dicho == nullptr) {
            dicho = programa;
            break;
        }
    }
    // The programs' names are ASCII.
    std::string nombre;
    for (const wchar_t* c = programa; *c != L'\0'; ++c) {
        nombre += *c < 0x80 ? static_cast<char>(*c) : '?';
    }
    decir("no se ha podido ejecutar " + nombre + " (error " + std::to_string(error) +
          " del sistema).");
}

std::string razonlista(int error, bool carpeta) {
    return error == ENOENT         ? "no existe"
           : carpeta || error == 0 ? "no es un fichero normal"
           : error == EACCES       ? "permiso denegado"
                                   : "error " + std::to_string(error) + " de la biblioteca de C";
}

} // namespace mensajes
