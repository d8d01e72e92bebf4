#include "lectura.h"

#include <climits>

namespace {

// Value of c as a digit of base 16, or 16 when it is none.
int valordigito(int c) {
    if (digito(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 16;
}

// Puts back the character that ended a read. leerc may already hold one byte
// pushed back behind a lone CR; a CR is white space to every later read, so it
// is dropped rather than pushed back a second time.
void desleer(int c, std::FILE* f) {
    if (c != EOF && c != '\r') {
        std::ungetc(c, f);
    }
}

} // namespace

bool espacio(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool digito(int c) {
    return c >= '0' && c <= '9';
}

int leerc(std::FILE* f) {
    int c = std::getc(f);
    if (c == '\r') {
        int d = std::getc(f);
        if (d == '\n') {
            return '\n';
        }
        if (d != EOF) {
            std::ungetc(d, f);
        }
    }
    return c;
}

std::size_t leerlinea(std::FILE* f, char* buf, std::size_t n) {
    std::size_t i = 0;
    while (i + 1 < n) {
        int c = leerc(f);
        if (c == EOF) {
            break;
        }
        buf[i++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buf[i] = '\0';
    return i;
}

void descartarlinea(std::FILE* f) {
    int c;
    do {
        c = leerc(f);
    } while (c != EOF && c != '\n');
}

int leernumero(std::FILE* f, int* valor) {
    int c;
    do {
        c = leerc(f);
    } while (espacio(c));
    bool negativo = false;
    if (c == '+' || c == '-') {
        negativo = c == '-';
        c = leerc(f);
    }
    if (!digito(c)) {
        desleer(c, f);
        return c == EOF ? EOF : 0;
    }
    int base = 10;
    if (c == '0') {
        c = leerc(f);
        if (c == 'x' || c == 'X') {
            int d = leerc(f);
            if (valordigito(d) >= 16) {
                // "0x" without a hex digit: the 0 alone is the number.
                desleer(d, f);
                *valor = 0;
                return 1;
            }
            base = 16;
            c = d;
        } else {
            base = 8;
        }
    }
    // Beyond the range of int the value is held at one past its limit, so that
    // an overlong number never wraps round to a valid choice.
    const long long tope = static_cast<long long>(INT_MAX) + 2;
    long long v = 0;
    while (valordigito(c) < base) {
        v = v * base + valordigito(c);
        if (v > tope) {
            v = tope;
        }
        c = leerc(f);
    }
    desleer(c, f);
    if (negativo) {
        v = -v;
    }
    if (v > INT_MAX) {
        v = INT_MAX;
    } else if (v < INT_MIN) {
        v = INT_MIN;
    }
    *valor = static_cast<int>(v);
    return 1;
}

namespace {

// Reads one word with the given reader of characters; see leerpalabra.
Palabra palabra(std::FILE* f, char* buf, std::size_t n, int (*leer)(std::FILE*)) {
    int c;
    do {
        c = leer(f);
    } while (espacio(c));
    if (c == EOF) {
        buf[0] = '\0';
        return Palabra::fin;
    }
    std::size_t i = 0;
    bool rechazada = false;
    while (c != EOF && !espacio(c)) {
        if (c == '\0' || i + 1 >= n) {
            rechazada = true;
        }
        if (i + 1 < n) {
            buf[i++] = static_cast<char>(c);
        }
        c = leer(f);
    }
    buf[i] = '\0';
    desleer(c, f);
    return rechazada ? Palabra::rechazada : Palabra::leida;
}

} // namespace

Palabra leerpalabra(std::FILE* f, char* buf, std::size_t n) {
    return palabra(f, buf, n, leerc);
}

Palabra leerruta(std::FILE* f, char* buf, std::size_t n) {
    int c;
    do {
        c = leerc(f);
    } while (espacio(c));
    if (c != '"' && c != '\'') {
        desleer(c, f);
        return leerpalabra(f, buf, n);
    }
    const int comilla = c;
    std::size_t i = 0;
    bool rechazada = false;
    while ((c = leerc(f)) != comilla) {
        if (c == EOF || c == '\n') {
            buf[i] = '\0';
            desleer(c, f);
            return Palabra::abierta;
        }
        if (c == '\0' || i + 1 >= n) {
            rechazada = true;
        }
        if (i + 1 < n) {
            buf[i++] = static_cast<char>(c);
        }
    }
    buf[i] = '\0';
    return rechazada ? Palabra::rechazada : Palabra::leida;
}

int leertexto(std::FILE* f) {
    int c = leerc(f);
    if (c == findetexto) {
        // leerc holds nothing pushed back once it returns a byte other than
        // CR, so one byte can be looked at here.
        int d = std::getc(f);
        if (d == EOF) {
            return EOF;
        }
        std::ungetc(d, f);
    }
    return c;
}

Palabra leerhost(std::FILE* f, char* buf, std::size_t n) {
    return palabra(f, buf, n, leertexto);
}

int leermedia(const char* texto) {
    const char* p = texto;
    while (espacio(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negativo = false;
    if (*p == '+' || *p == '-') {
        negativo = *p == '-';
        ++p;
    }
    long long v = 0;
    while (digito(*p)) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX) {
            v = INT_MAX;
        }
        ++p;
    }
    return static_cast<int>(negativo ? -v : v);
}
