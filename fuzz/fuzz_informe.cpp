// Judges arbitrary ping reports: the result text is always "ERROR" or at most
// 36 digits followed by "ms" and a line feed.
#include "entrada.h"
#include "informeping.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    std::FILE* f = abrirdatos(datos, n);
    char validar[40];
    bool responde = ping::juzgarinforme(f, validar);
    std::fclose(f);
    std::size_t largo = strnlen(validar, sizeof validar);
    if (largo == sizeof validar) {
        std::abort();
    }
    if (!responde) {
        if (std::strcmp(validar, "ERROR") != 0) {
            std::abort();
        }
        return 0;
    }
    if (largo < 3 || largo > 39 || std::strcmp(validar + largo - 3, "ms\n") != 0) {
        std::abort();
    }
    for (std::size_t i = 0; i + 3 < largo; ++i) {
        if (validar[i] < '0' || validar[i] > '9') {
            std::abort();
        }
    }
    return 0;
}
