// The three checks of the menu, the ping probe they share, and the small readers
// and scanners they are built from. The readers take a stream so that tests can
// feed them directly.
#ifndef DIAGRED_FUNCIONES_H
#define DIAGRED_FUNCIONES_H

#include <cstddef>
#include <cstdio>

// Menu choice 1: pings every host of a list file.
void keepalive();
// Menu choice 2: shows one adapter's IPv4 configuration.
void interfaces();
// Menu choice 3: compares the average ping time of two servers.
void dnscheck();

// Probes one host, prints the verdict and fills validar (40 bytes) with the
// report's final figure, "ms" and a line feed, or with "ERROR".
void pingcheck(const char* direccionIP, char* validar);

// Turns the first colon of a line into a line feed.
void refactor(char* marcador);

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

// Result of reading one white-space-separated word.
enum class Palabra { leida, rechazada, fin };

// Reads one word. The whole word is always consumed; when it holds more than
// n-1 bytes or a NUL byte, buf holds its first n-1 bytes and the result is
// Palabra::rechazada, so that it is never used in part.
Palabra leerpalabra(std::FILE* f, char* buf, std::size_t n);

// Judges a ping report from its tail: true when the host answered. validar (40
// bytes) gets the final figure, "ms" and a line feed, or "ERROR".
bool juzgarinforme(std::FILE* informe, char* validar);

// The leading whole number of a text; 0 when there is none.
int leermedia(const char* texto);

// Scans a configuration report for the section of the adapter named by inet1 (a
// line, its line feed included), printing to salida what it finds and
// appending each DNS server to dnslog.
void escanear(std::FILE* informe, const char* inet1, std::FILE* salida, std::FILE* dnslog);

#endif
