/*
 * Tells how a stream's text is written and turns UTF-16 into UTF-8. The two mark tests leave the
 * stream after a mark they find and rewind it otherwise, while the check of the whole text rewinds
 * it in either case. UTF-16 units are joined into code points by the reader, encoded by utf8 and
 * written until EOF. Letra keeps its bytes between calls: corta is asked before anadir, and tomar
 * empties it.
 */
#include "codificacion.h"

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
            // Narrowed bounds hold for the first continuation byte alone, so they are widened
            // again right after it.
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
        // C0 and C1 could only begin overlong forms, so they fall through to the invalid case.
        if (c >= 0xC2 && c <= 0xDF) {
            faltan = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            faltan = 2;
            menor = c == 0xE0 ? 0xA0 : 0x80;
            // ED A0 80 would give the surrogate U+D800, hence the upper bound 9F after ED.
            mayor = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            faltan = 3;
            menor = c == 0xF0 ? 0x90 : 0x80;
            mayor = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            valido = false;
        }
    }
    // A text that ends inside a letter, or a failed read, counts as otra.
    valido = valido && faltan == 0 && std::ferror(f) == 0;
    std::rewind(f);
    return !valido ? Codificacion::otra : ascii ? Codificacion::ascii : Codificacion::utf8;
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
    // Units are never negative, so -1 can stand for none kept.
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
    // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, in hexadecimal.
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
        // The arguments are evaluated before the call, so utf8 has filled bytes when fwrite reads
        // them.
        std::fwrite(bytes, 1, utf8(punto, bytes), a);
    }
}

bool Letra::corta(int c) const {
    return cuantos > 0 && (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

bool Letra::anadir(int c) {
    auto b = static_cast<unsigned char>(c);
    if (cuantos == 0) {
        // A stray continuation byte gets 0 and is handed on at once.
        faltan = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    } else {
        --faltan;
    }
    bytes[cuantos++] = static_cast<char>(b);
    return faltan == 0 || cuantos == 4;
}

bool Letra::vacia() const {
    return cuantos == 0;
}

const char* Letra::tomar() {
    // The fifth byte of the array is room for this terminator. The text lasts until the next
    // anadir, which also sets faltan afresh.
    bytes[cuantos] = '\0';
    cuantos = 0;
    return bytes;
}
