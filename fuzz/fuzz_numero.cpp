// Reads menu choices from arbitrary input, as the menu loop does.
#include "entrada.h"
#include "lectura.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    std::FILE* f = abrirdatos(datos, n);
    int opcion = 0;
    for (std::size_t vueltas = 0;; ++vueltas) {
        if (vueltas > n + 1) {
            std::abort(); // the loop must consume input on every turn
        }
        int leido = leernumero(f, &opcion);
        if (leido == EOF) {
            break;
        }
        if (leido == 0) {
            descartarlinea(f);
        }
    }
    std::fclose(f);
    return 0;
}
