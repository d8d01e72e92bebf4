#include "informeping.h"

#include "lectura.h"

#include <cstring>

namespace ping {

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

void cerrarlineas(Lineas* l, Recuento* r) {
    if (l->n > 0) {
        acumular(l, "\n", 1, r);
    }
}

namespace {

// Appends text made as printf makes it; no line of a report is longer than
// what its host and the utility's first line bring.
template <typename... Valores> void anadir(std::string* texto, const char* formato, Valores... v) {
    char linea[512];
    int n = std::snprintf(linea, sizeof linea, formato, v...);
    texto->append(linea, n < 0 ? 0 : n < static_cast<int>(sizeof linea) ? n : sizeof linea - 1);
}

} // namespace

bool respondio(const Recuento& r, Final final) {
    return final == Final::terminado && r.paquetes && r.recibidos > 0 && r.tiempos;
}

std::string informeping(const char* host, const Recuento& r, Final final, int limite) {
    std::string ips;
    anadir(&ips, "\r\nHaciendo ping a %s:\r\n\r\n", host);
    if (final == Final::noarranca) {
        ips += "No se ha podido ejecutar ping.\r\n";
        return ips;
    }
    if (final == Final::agotado) {
        anadir(&ips, "Ping no ha terminado en %i segundos y se ha detenido.\r\n", limite);
        return ips;
    }
    if (!r.paquetes) {
        if (r.mensaje[0] != '\0') {
            anadir(&ips, "Mensaje de ping: %s\r\n", r.mensaje);
        }
        ips += "Ping no ha dado estadisticas.\r\n";
        return ips;
    }
    long recibidos = r.recibidos < r.enviados ? r.recibidos : r.enviados;
    long perdidos = r.enviados - recibidos;
    long porcentaje = r.enviados > 0 ? perdidos * 100 / r.enviados : 100;
    anadir(&ips, "Estadisticas de ping para %s:\r\n", host);
    anadir(&ips, "    Paquetes: enviados = %ld, recibidos = %ld, perdidos = %ld\r\n", r.enviados,
           recibidos, perdidos);
    if (respondio(r, final)) {
        anadir(&ips, "    (%ld%% perdidos),\r\n", porcentaje);
        ips += "Tiempos aproximados de ida y vuelta en milisegundos:\r\n";
        anadir(&ips, "    Minimo = %s%s, Maximo = %s%s, Media = %s%s\r\n", r.minimo, medidatiempo,
               r.maximo, medidatiempo, r.media, medidatiempo);
    } else {
        anadir(&ips, "    (%ld%% perdidos).\r\n", porcentaje);
    }
    return ips;
}

namespace {

// The last bytes of a report that the judge reads: the tail and, before it,
// room for the 36 digits that the figure may take.
constexpr std::size_t ultimos = cola + 42;

// Judges a report from its last n bytes (n <= ultimos), as juzgarinforme.
bool juzgarultimos(const unsigned char* raw, std::size_t n, char* validar) {
    constexpr std::size_t maxcifras = 36;
    std::strcpy(validar, sinrespuesta);
    // The tail: from six bytes before the end, at most 14 characters up to and
    // including the first line feed, CR LF read as one line feed. For each
    // character its raw position is kept.
    char tiempo[14];
    std::size_t posicion[14];
    std::size_t k = 0;
    for (std::size_t i = n > cola ? n - cola : 0; i < n && k < sizeof tiempo;) {
        posicion[k] = i;
        if (raw[i] == '\r' && i + 1 < n && raw[i + 1] == '\n') {
            tiempo[k] = '\n';
            i += 2;
        } else {
            tiempo[k] = static_cast<char>(raw[i]);
            i += 1;
        }
        if (tiempo[k++] == '\n') {
            break;
        }
    }
    std::size_t marca = k;
    for (std::size_t j = 0; j + 1 < k; ++j) {
        if (tiempo[j] == medidatiempo[0] && tiempo[j + 1] == medidatiempo[1]) {
            marca = j;
        }
    }
    if (marca == k) {
        return false;
    }
    // The figure: the digits right before that "ms".
    std::size_t fincifra = posicion[marca];
    std::size_t inicifra = fincifra;
    while (inicifra > 0 && fincifra - inicifra < maxcifras && digito(raw[inicifra - 1])) {
        --inicifra;
    }
    std::size_t cifras = fincifra - inicifra;
    std::memcpy(validar, raw + inicifra, cifras);
    std::snprintf(validar + cifras, 40 - cifras, "%s\n", medidatiempo);
    return true;
}

} // namespace

bool juzgarinforme(std::FILE* informe, char* validar) {
    std::strcpy(validar, sinrespuesta);
    if (std::fseek(informe, 0, SEEK_END) != 0) {
        return false;
    }
    long fin = std::ftell(informe);
    if (fin < 0) {
        return false;
    }
    constexpr long ventana = static_cast<long>(ultimos);
    long inicio = fin > ventana ? fin - ventana : 0;
    unsigned char raw[ultimos];
    if (std::fseek(informe, inicio, SEEK_SET) != 0) {
        return false;
    }
    std::size_t n = std::fread(raw, 1, static_cast<std::size_t>(fin - inicio), informe);
    return juzgarultimos(raw, n, validar);
}

bool juzgar(const std::string& informe) {
    char validar[40];
    std::size_t n = informe.size() < ultimos ? informe.size() : ultimos;
    return juzgarultimos(
        reinterpret_cast<const unsigned char*>(informe.data()) + informe.size() - n, n, validar);
}

} // namespace ping
