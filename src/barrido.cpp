/*
 * Builds the rows of the sweep's file; only the host goes through the quoting, the other fields
 * being fixed words or a number.
 */
#include "barrido.h"

#include <cstring>

namespace barrido {

std::string campo(const char* texto) {
    // strchr also finds the terminator, so an empty text needs the second test.
    bool formula = std::strchr("=+-@\t\r", texto[0]) != nullptr && texto[0] != '\0';
    bool citar = formula || std::strpbrk(texto, ";\"\r\n") != nullptr;
    if (!citar) {
        return texto;
    }
    std::string s = formula ? "\"'" : "\"";
    for (const char* p = texto; *p != '\0'; ++p) {
        s += *p;
        if (*p == '"') {
            s += '"';
        }
    }
    return s + "\"";
}

std::string fila(const char* host, bool responde, int media) {
    return campo(host) + (responde ? ";si;" + std::to_string(media) : ";no;") + "\r\n";
}

} // namespace barrido
