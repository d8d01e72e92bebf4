// Reading the console, the lists and the reports as the Windows runtime's text
// mode and scanf read them: a character (CR LF as one line feed), a line in
// pieces, a word, a path, a number as "%i" takes it, the leading whole number
// of a text. Each takes a stream, so that tests can feed it directly.
#ifndef DIAGRED_LECTURA_H
#define DIAGRED_LECTURA_H

#include <cstddef>
#include <cstdio>

// White space as the C library's isspace sees it in the "C" locale.
bool espacio(int c);

// A decimal digit.
bool digito(int c);

// Reads one character as text mode does: CR LF arrives as one line feed.
int leerc(std::FILE* f);

// Reads at most n-1 characters, stopping after a line feed, like fgets. Returns
// the number of characters stored; 0 means the input had ended.
std::size_t leerlinea(std::FILE* f, char* buf, std::size_t n);

// Drops what is left of the current input line, its line feed included.
void descartarlinea(std::FILE* f);

// Reads an integer as the scanf format "%i" does. Returns 1 with *valor set,
// 0 when no number stands there, EOF when the input ended first.
int leernumero(std::FILE* f, int* valor);

// Result of reading one white-space-separated word, or a path. A path that
// opens a quote and does not close it on its line is `abierta`.
enum class Palabra { leida, rechazada, abierta, fin };

// Reads one word. The whole word is always consumed; when it holds more than
// n-1 bytes or a NUL byte, buf holds its first n-1 bytes and the result is
// Palabra::rechazada, so that it is never used in part.
Palabra leerpalabra(std::FILE* f, char* buf, std::size_t n);

// Reads a typed path: one word, or, when it begins with a double or a single
// quote, what stands between that quote and its mate on the same line, blanks
// included, as file managers and Explorer's "copy as path" hand paths over.
// What follows the closing quote stays in the input. The limits of leerpalabra
// apply to the text between the quotes; a quote left open is read to the end
// of its line and gives Palabra::abierta.
Palabra leerruta(std::FILE* f, char* buf, std::size_t n);

// The character that old tools and "copy con" write to end a text (Ctrl-Z).
constexpr int findetexto = 0x1A;

// Reads one character of a host list as leerc does, but a Ctrl-Z that is the
// list's last byte reads as its end: it is no part of the text.
int leertexto(std::FILE* f);

// Reads one word of a host list, as leerpalabra with leertexto.
Palabra leerhost(std::FILE* f, char* buf, std::size_t n);

// The leading whole number of a text; 0 when there is none.
int leermedia(const char* texto);

#endif
