#include "rangos.h"

#include "ipv4.h"

#include <cstdio>

namespace rangos {

namespace {

// Reads a decimal number of at most `tope`, without a sign or a leading
// zero (which ping might read as octal), and moves *p past it.
bool numero(const char** p, unsigned tope, unsigned* valor) {
    const char* s = *p;
    if (*s < '0' || *s > '9' || (s[0] == '0' && s[1] >= '0' && s[1] <= '9')) {
        return false;
    }
    unsigned v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + static_cast<unsigned>(*s - '0');
        if (v > tope) {
            return false;
        }
        ++s;
    }
    *valor = v;
    *p = s;
    return true;
}

// Reads "a.b.c.d", without the leading zeros that ping reads as octal, into
// *ip, and moves *p past it.
bool direccion(const char** p, std::uint32_t* ip) {
    std::uint8_t b[4];
    if (!ipv4::leer(p, b, false)) {
        return false;
    }
    *ip = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    return true;
}

} // namespace

Forma leerrango(const char* palabra, Rango* r) {
    const char* p = palabra;
    std::uint32_t ip = 0;
    if (!direccion(&p, &ip)) {
        return Forma::host;
    }
    unsigned n = 0;
    if (*p == '/') {
        ++p;
        if (!numero(&p, 32, &n) || *p != '\0') {
            return Forma::host;
        }
        if (n < minprefijo) {
            return Forma::ancho;
        }
        // n is at least minprefijo here, so the shift is below 32.
        std::uint32_t mascara = ~std::uint32_t{0} << (32 - n);
        std::uint32_t red = ip & mascara;
        std::uint32_t difusion = red | ~mascara;
        bool extremos = n <= 30;
        *r = Rango{red + (extremos ? 1 : 0), difusion - (extremos ? 1 : 0), true};
        return Forma::rango;
    }
    if (*p == '-') {
        ++p;
        if (!numero(&p, 255, &n) || *p != '\0' || n < (ip & 0xFF)) {
            return Forma::host;
        }
        *r = Rango{ip, (ip & ~std::uint32_t{0xFF}) | n, true};
        return Forma::rango;
    }
    return Forma::host;
}

bool siguiente(Rango* r, char* texto) {
    if (!r->quedan) {
        return false;
    }
    std::uint32_t v = r->siguiente;
    std::snprintf(texto, largodireccion, "%u.%u.%u.%u", v >> 24, v >> 16 & 0xFF, v >> 8 & 0xFF,
                  v & 0xFF);
    r->quedan = v != r->ultimo;
    ++r->siguiente;
    return true;
}

std::uint64_t cuantas(const Rango& r) {
    return r.quedan ? std::uint64_t{r.ultimo} - r.siguiente + 1 : 0;
}

bool escritacomorango(const char* palabra) {
    bool marca = false;
    for (const char* p = palabra; *p != '\0'; ++p) {
        if (*p == '-' || *p == '/') {
            marca = true;
        } else if (*p != '.' && (*p < '0' || *p > '9')) {
            return false;
        }
    }
    return marca;
}

} // namespace rangos
