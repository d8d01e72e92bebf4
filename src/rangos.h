// IPv4 range words of a host list: "a.b.c.d/n" (16 <= n <= 32), every address
// of that network, and "a.b.c.x-y" (0 <= x <= y <= 255), the last number from
// x to y. No host can be named so, so that no list changes its meaning. The
// addresses are made one at a time, never kept as a list.
#ifndef DIAGRED_RANGOS_H
#define DIAGRED_RANGOS_H

#include <cstddef>
#include <cstdint>

namespace rangos {

// Widest network expanded: a /16.
constexpr int minprefijo = 16;

// Room for one address in dotted form and its terminator.
constexpr std::size_t largodireccion = 16;

// What a word is: a host word, a range, or a range of more than 65,536
// addresses, which is not expanded.
enum class Forma { host, rango, ancho };

// The addresses of a range still to come.
struct Rango {
    std::uint32_t siguiente = 0;
    std::uint32_t ultimo = 0;
    bool quedan = false;
};

// Reads a word as a range; *r is set for Forma::rango only. For a/n up to 30
// the network and broadcast addresses are left out, as `fping -g` does; host
// bits set in the address are ignored.
Forma leerrango(const char* palabra, Rango* r);

// Writes the next address of the range into texto (largodireccion bytes);
// false when none is left.
bool siguiente(Rango* r, char* texto);

// How many addresses of the range are still to come.
std::uint64_t cuantas(const Rango& r);

// Whether a word is written as a range would be: only digits, dots, "-" and
// "/", with a "-" or a "/" among them. One that leerrango takes for a host
// word is a range written wrong.
bool escritacomorango(const char* palabra);

} // namespace rangos

#endif
