#include "veredicto.h"

#include "informeping.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace veredicto {

namespace {

// While another program holds "ips.txt", the probes in flight are tended.
struct Tender : platform::Espera {
    explicit Tender(platform::Sondeos& sondeos) : sondeos(sondeos) {}
    void atender() override { sondeos.atender(); }
    platform::Sondeos& sondeos;
};

} // namespace

void fallar() {
    std::fflush(stdout);
    platform::retenerventana();
    std::exit(1);
}

int pedirsondeo(platform::Sondeos& sondeos, const char* direccion, Palabra leida,
                platform::Texto texto) {
    if (leida != Palabra::leida || !platform::hostadmitido(direccion)) {
        return -1;
    }
    return sondeos.lanzar(direccion, texto);
}

bool dar(platform::Sondeos& sondeos, platform::Informeips& ips, int n, const char* mostrado,
         char* validar) {
    std::string informe = n >= 0 ? sondeos.tomar(n) : std::string();
    bool responde = false;
    {
        Tender tender(sondeos);
        platform::Turno turno(ips, informe, tender);
        if (turno.informe() == nullptr) {
            sondeos.matartodos();
            sondeos.vaciar();
            fallar();
        }
        responde = n >= 0 && ping::juzgarinforme(turno.informe(), validar);
    }
    if (!responde) {
        std::strcpy(validar, ping::sinrespuesta);
    }
    char linea[200];
    std::snprintf(linea, sizeof linea,
                  responde ? "\nEl Ping %s responde correctamente.\n"
                           : "\nEl Ping %s NO responde.\n",
                  mostrado);
    sondeos.imprimir(linea);
    return responde;
}

} // namespace veredicto
