#include "resolvconf.h"

#include "lectura.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>

namespace red {

namespace {

// Zeros kept of a run of them. glibc reads the whole line, whatever its
// length. More zeros than these change nothing of what it makes of the text:
// before a figure (of an IPv4 part or of a zone's number) they leave its
// value, within a figure they already make it too large, in an IPv6 group
// they already make it too long, and in a zone's name they already make it
// longer than any interface's.
constexpr std::size_t maxceros = 32;

// Longest address text kept, its runs of zeros cut to maxceros: every text
// that glibc takes as an address is shorter.
constexpr std::size_t maxtexto = 256;

void saltarlinea(std::FILE* f, int c) {
    while (c != '\n' && c != EOF) {
        c = std::getc(f);
    }
}

// The zone of an IPv6 address: a name of this machine for a link-local one,
// or a decimal number. 0 when it is neither, which glibc ignores.
std::uint32_t zona(const in6_addr& a, const char* texto, Indicezona indice) {
    const std::uint8_t* b = a.s6_addr;
    bool enlace = (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) ||
                  (b[0] == 0xff && ((b[1] & 0x0f) == 1 || (b[1] & 0x0f) == 2));
    if (enlace) {
        unsigned n = indice(texto);
        if (n != 0) {
            return n;
        }
    }
    if (texto[0] >= '0' && texto[0] <= '9') {
        char* fin = nullptr;
        errno = 0;
        unsigned long long n = std::strtoull(texto, &fin, 10);
        if (*fin == '\0' && errno == 0 && n <= UINT32_MAX) {
            return static_cast<std::uint32_t>(n);
        }
    }
    return 0;
}

bool analizar(char* texto, Indicezona indice, Servidor* s) {
    *s = Servidor{};
    if (texto[0] == '\0') {
        return false;
    }
    bool blanco = false;
    for (const char* p = texto; *p != '\0'; ++p) {
        blanco = blanco || espacio(static_cast<unsigned char>(*p));
    }
    in_addr v4{};
    if (!blanco && inet_aton(texto, &v4) != 0) {
        std::memcpy(s->bytes, &v4, 4);
        return true;
    }
    char* porciento = std::strchr(texto, '%');
    if (porciento != nullptr) {
        *porciento = '\0';
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, texto, &v6) <= 0) {
        return false;
    }
    s->v6 = true;
    std::memcpy(s->bytes, v6.s6_addr, 16);
    // An address inet_pton takes is at most 45 characters long.
    std::snprintf(s->escrito, sizeof s->escrito, "%.47s", texto);
    s->zona = porciento != nullptr ? zona(v6, porciento + 1, indice) : 0;
    return true;
}

// Reads one line; true with the address text of a "nameserver" line.
bool linea(std::FILE* f, char* texto, int* c) {
    const char clave[] = "nameserver";
    for (const char* k = clave; *k != '\0'; ++k) {
        *c = std::getc(f);
        if (*c != *k) {
            saltarlinea(f, *c);
            return false;
        }
    }
    *c = std::getc(f);
    if (*c != ' ' && *c != '\t') {
        saltarlinea(f, *c);
        return false;
    }
    while (*c == ' ' || *c == '\t') {
        *c = std::getc(f);
    }
    std::size_t n = 0;
    std::size_t ceros = 0;
    bool largo = false;
    while (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\0' && *c != EOF) {
        ceros = *c == '0' ? ceros + 1 : 0;
        if (ceros > maxceros) {
            // One zero more or less of a long run reads the same.
        } else if (n + 1 < maxtexto) {
            texto[n++] = static_cast<char>(*c);
        } else {
            largo = true;
        }
        *c = std::getc(f);
    }
    texto[n] = '\0';
    saltarlinea(f, *c);
    return !largo;
}

} // namespace

std::vector<Servidor> leerresolv(std::FILE* f, Indicezona indice) {
    std::vector<Servidor> servidores;
    if (f == nullptr) {
        return servidores;
    }
    int c = 0;
    while (c != EOF && servidores.size() < maxservidores) {
        char texto[maxtexto];
        Servidor s;
        if (linea(f, texto, &c) && analizar(texto, indice, &s)) {
            servidores.push_back(s);
        }
        if (c != EOF) {
            // The line has ended at its line feed; look whether the file has.
            c = std::getc(f);
            if (c != EOF) {
                std::ungetc(c, f);
            }
        }
    }
    return servidores;
}

bool solostubs(const std::vector<Servidor>& servidores) {
    for (const Servidor& s : servidores) {
        if (s.v6 || s.bytes[0] != 127 || s.bytes[1] != 0 || s.bytes[2] != 0 ||
            (s.bytes[3] != 53 && s.bytes[3] != 54)) {
            return false;
        }
    }
    return !servidores.empty();
}

} // namespace red
