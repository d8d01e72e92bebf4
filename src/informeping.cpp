#include "informeping.h"

#include <cstring>

namespace platform {

namespace {

// Skips blanks.
const char* saltar(const char* p) {
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    return p;
}

// Reads a count of at most nine digits; false when no digit stands at p.
bool leercuenta(const char*& p, long* valor) {
    if (*p < '0' || *p > '9') {
        return false;
    }
    long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (v < 100000000) {
            v = v * 10 + (*p - '0');
        }
    }
    *valor = v;
    return true;
}

// Copies the whole part of a decimal field ("12.6" gives "12") and moves p past
// the field and the '/' after it. False when the field has no whole part.
bool leercampo(const char*& p, char* destino) {
    std::size_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (n + 1 < sizeof(Recuento::minimo)) {
            destino[n++] = *p;
        }
    }
    destino[n] = '\0';
    while (*p != '\0' && *p != '/' && *p != ' ') {
        ++p;
    }
    if (*p == '/') {
        ++p;
    }
    return n > 0;
}

} // namespace

void analizarlinea(const char* linea, Recuento* r) {
    if (r->mensaje[0] == '\0') {
        std::snprintf(r->mensaje, sizeof r->mensaje, "%s", linea);
    }
    const char* p = std::strstr(linea, " packets transmitted, ");
    if (p != nullptr) {
        const char* q = saltar(linea);
        long enviados = 0;
        long recibidos = 0;
        p += std::strlen(" packets transmitted, ");
        if (leercuenta(q, &enviados) && leercuenta(p, &recibidos)) {
            r->paquetes = true;
            r->enviados = enviados;
            r->recibidos = recibidos;
        }
        return;
    }
    const char* etiquetas[] = {"rtt min/avg/max/mdev = ", "round-trip min/avg/max/stddev = "};
    for (const char* etiqueta : etiquetas) {
        p = std::strstr(linea, etiqueta);
        if (p != nullptr) {
            p += std::strlen(etiqueta);
            r->tiempos =
                leercampo(p, r->minimo) && leercampo(p, r->media) && leercampo(p, r->maximo);
            return;
        }
    }
}

void acumular(Lineas* l, const char* datos, std::size_t n, Recuento* r) {
    for (std::size_t i = 0; i < n; ++i) {
        if (datos[i] == '\n') {
            if (l->n > 0 && l->linea[l->n - 1] == '\r') {
                --l->n;
            }
            l->linea[l->n] = '\0';
            analizarlinea(l->linea, r);
            l->n = 0;
        } else if (l->n + 1 < sizeof l->linea) {
            l->linea[l->n++] = datos[i];
        }
    }
}

void terminar(Lineas* l, Recuento* r) {
    if (l->n > 0) {
        acumular(l, "\n", 1, r);
    }
}

void escribirinformeping(std::FILE* ips, const char* host, const Recuento& r, Final final,
                         int limite) {
    std::fprintf(ips, "\r\nHaciendo ping a %s:\r\n\r\n", host);
    if (final == Final::noarranca) {
        std::fputs("No se ha podido ejecutar ping.\r\n", ips);
        return;
    }
    if (final == Final::agotado) {
        std::fprintf(ips, "Ping no ha terminado en %i segundos y se ha detenido.\r\n", limite);
        return;
    }
    if (!r.paquetes) {
        if (r.mensaje[0] != '\0') {
            std::fprintf(ips, "Mensaje de ping: %s\r\n", r.mensaje);
        }
        std::fputs("Ping no ha dado estadisticas.\r\n", ips);
        return;
    }
    long recibidos = r.recibidos < r.enviados ? r.recibidos : r.enviados;
    long perdidos = r.enviados - recibidos;
    long porcentaje = r.enviados > 0 ? perdidos * 100 / r.enviados : 100;
    std::fprintf(ips, "Estadisticas de ping para %s:\r\n", host);
    std::fprintf(ips, "    Paquetes: enviados = %ld, recibidos = %ld, perdidos = %ld\r\n",
                 r.enviados, recibidos, perdidos);
    if (r.recibidos > 0 && r.tiempos) {
        std::fprintf(ips, "    (%ld%% perdidos),\r\n", porcentaje);
        std::fputs("Tiempos aproximados de ida y vuelta en milisegundos:\r\n", ips);
        std::fprintf(ips, "    Minimo = %sms, Maximo = %sms, Media = %sms\r\n", r.minimo, r.maximo,
                     r.media);
    } else {
        std::fprintf(ips, "    (%ld%% perdidos).\r\n", porcentaje);
    }
}

} // namespace platform
