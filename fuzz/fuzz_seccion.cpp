// Scans an arbitrary configuration report for an adapter: the first line of the
// input is the name, as typed, and the rest is the report.
#include "entrada.h"
#include "informered.h"
#include "lectura.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
    std::FILE* f = abrirdatos(datos, n);
    char inet1[red::largoseccion];
    if (leerlinea(f, inet1, red::largocabecera) > 0) {
        std::FILE* salida = std::fopen("/dev/null", "w");
        std::FILE* dnslog = std::fopen("/dev/null", "w");
        red::escanear(f, inet1, salida, dnslog);
        std::fclose(salida);
        std::fclose(dnslog);
    }
    std::fclose(f);
    return 0;
}
