// How editors and tools write a text: a UTF-8 byte order mark, well-formed
// UTF-8 or a code page's bytes, UTF-16 of either byte order, and the letters
// of UTF-8 gathered whole. Pure: streams and texts in, texts out.
#ifndef DIAGRED_CODIFICACION_H
#define DIAGRED_CODIFICACION_H

#include <cstddef>
#include <cstdio>

// Skips a UTF-8 byte order mark at the stream's start, which some editors
// write and which is no part of the text; otherwise puts the stream back at
// its start. Whether there was one.
bool saltarmarca(std::FILE* f);

// How a text is written: only ASCII, UTF-8 with some letter beyond ASCII, or
// anything else (a code page's bytes).
enum class Codificacion { ascii, utf8, otra };

// Reads the stream from its position to the end and tells how its text is
// written; the stream is put back at its start.
Codificacion codificacion(std::FILE* f);

// Whether a text begins with the byte order mark of UTF-16 (FF FE or FE FF),
// which is then read; *grande tells which order. Otherwise the stream is put
// back at its start.
bool marcautf16(std::FILE* f, bool* grande);

// Reads a UTF-16 text of one byte order character by character.
struct LectorUtf16 {
    std::FILE* f;
    bool grande;
    long guardada = -1; // a unit read ahead

    // The next character's code point, U+FFFD for a lone surrogate, or EOF at
    // the end (an odd last byte is dropped).
    long leer();
};

// Writes a code point as UTF-8 into texto (room for 4 bytes); its length.
std::size_t utf8(long punto, char* texto);

// Copies a UTF-16 text of one byte order, from where `de` stands to its end,
// to `a` as UTF-8.
void utf16autf8(std::FILE* de, std::FILE* a, bool grande);

// Gathers the bytes of one UTF-8 letter that is longer than ASCII, so that it
// is handed on whole; bytes that cannot make a letter are handed on as they
// came, at most four at a time.
struct Letra {
    // Whether byte c cannot continue the letter held, which is then to be
    // handed on before c.
    bool corta(int c) const;
    // Takes byte c; true when the letter is whole, or as long as a letter gets
    // (four bytes, which also bounds what a byte no letter has may gather).
    bool anadir(int c);
    // Whether no byte is held.
    bool vacia() const;
    // The bytes held, as a text, and lets them go.
    const char* tomar();

    char bytes[5] = {};
    std::size_t cuantos = 0;
    std::size_t faltan = 0;
};

#endif
