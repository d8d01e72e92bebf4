// Streams for the unit tests: one holding given bytes, and what a stream holds.
#ifndef DIAGRED_TESTS_FLUJO_H
#define DIAGRED_TESTS_FLUJO_H

#include <cstdio>
#include <cstdlib>
#include <string>

// The path pattern of a scratch file or folder of a test's, for mkstemp or
// mkdtemp: under TMPDIR when it is set, as runs that give their tests a
// folder of their own set it (scripts/mutantes, which empties it after each
// change, even of what a test killed before its clean-up left), else /tmp.
inline std::string plantilla(const char* nombre) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/diagred-" + nombre +
           "-XXXXXX";
}

// A stream holding the given bytes, read from its start.
inline std::FILE* flujo(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Everything left in a stream, as raw bytes.
inline std::string resto(std::FILE* f) {
    std::string s;
    int c;
    while ((c = std::getc(f)) != EOF) {
        s += static_cast<char>(c);
    }
    return s;
}

// Everything written to a stream from its start.
inline std::string contenido(std::FILE* f) {
    std::rewind(f);
    return resto(f);
}

#endif
