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

bool saltarmarca(std::FILE* f) {
    unsigned char marca[3];
    if (std::fread(marca, 1, 3, f) == 3 && marca[0] == 0xEF && marca[1] == 0xBB &&
        marca[2] == 0xBF) {
        return true;
    }
    std::rewind(f);
    return false;
}

Codificacion codificacion(std::FILE* f) {
    // Well-formed UTF-8 as RFC 3629 gives it: no overlong form, no surrogate,
    // nothing beyond U+10FFFF.
    bool ascii = true;
    int faltan = 0;   // continuation bytes still due
    int menor = 0x80; // bounds of the next continuation byte
    int mayor = 0xBF;
    bool valido = true;
    for (int c; valido && (c = std::getc(f)) != EOF;) {
        if (faltan > 0) {
            valido = c >= menor && c <= mayor;
            menor = 0x80;
            mayor = 0xBF;
            --faltan;
            continue;
        }
        if (c < 0x80) {
            continue;
        }
        ascii = false;
        if (c >= 0xC2 && c <= 0xDF) {
            faltan = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            faltan = 2;
            menor = c == 0xE0 ? 0xA0 : 0x80;
            mayor = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            faltan = 3;
            menor = c == 0xF0 ? 0x90 : 0x80;
            mayor = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            valido = false;
        }
    }
    valido = valido && faltan == 0 && std::ferror(f) == 0;
    std::rewind(f);
    return !valido ? Codificacion::otra : ascii ? Codificacion::ascii : Codificacion::utf8;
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

bool marcautf16(std::FILE* f, bool* grande) {
    unsigned char dos[2];
    bool leidos = std::fread(dos, 1, 2, f) == 2;
    *grande = leidos && dos[0] == 0xFE && dos[1] == 0xFF;
    if (*grande || (leidos && dos[0] == 0xFF && dos[1] == 0xFE)) {
        return true;
    }
    std::rewind(f);
    return false;
}

namespace {

// One 16-bit unit; EOF when fewer than two bytes are left.
long unidad(std::FILE* f, bool grande) {
    int a = std::getc(f);
    int b = a == EOF ? EOF : std::getc(f);
    if (b == EOF) {
        return EOF;
    }
    return grande ? (a << 8 | b) : (b << 8 | a);
}

constexpr long sustituto = 0xFFFD;

} // namespace

long LectorUtf16::leer() {
    long u = guardada >= 0 ? guardada : unidad(f, grande);
    guardada = -1;
    if (u == EOF || u < 0xD800 || u > 0xDFFF) {
        return u;
    }
    if (u >= 0xDC00) {
        return sustituto;
    }
    long bajo = unidad(f, grande);
    if (bajo == EOF) {
        return sustituto;
    }
    if (bajo < 0xDC00 || bajo > 0xDFFF) {
        guardada = bajo; // not the pair's second half: read again on its own
        return sustituto;
    }
    return 0x10000 + ((u - 0xD800) << 10) + (bajo - 0xDC00);
}

std::size_t utf8(long punto, char* texto) {
    auto byte = [](long v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (punto < 0x80) {
        texto[0] = byte(punto);
        return 1;
    }
    if (punto < 0x800) {
        texto[0] = byte(0xC0 | punto >> 6);
        texto[1] = byte(0x80 | (punto & 0x3F));
        return 2;
    }
    if (punto < 0x10000) {
        texto[0] = byte(0xE0 | punto >> 12);
        texto[1] = byte(0x80 | (punto >> 6 & 0x3F));
        texto[2] = byte(0x80 | (punto & 0x3F));
        return 3;
    }
    texto[0] = byte(0xF0 | punto >> 18);
    texto[1] = byte(0x80 | (punto >> 12 & 0x3F));
    texto[2] = byte(0x80 | (punto >> 6 & 0x3F));
    texto[3] = byte(0x80 | (punto & 0x3F));
    return 4;
}

void utf16autf8(std::FILE* de, std::FILE* a, bool grande) {
    LectorUtf16 lector{de, grande};
    char bytes[4];
    for (long punto; (punto = lector.leer()) != EOF;) {
        std::fwrite(bytes, 1, utf8(punto, bytes), a);
    }
}
