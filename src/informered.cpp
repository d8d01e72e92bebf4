#include "informered.h"

#include "ipv4.h"
#include "lectura.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace red {

namespace {

std::string ipv4(const std::uint8_t* b) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return texto;
}

// An IPv6 address in its usual short form: lower-case groups without leading
// zeros, the longest run of two or more zero groups written as "::".
std::string ipv6(const std::uint8_t* b) {
    unsigned grupos[8];
    for (int i = 0; i < 8; ++i) {
        grupos[i] = static_cast<unsigned>(b[2 * i]) << 8 | b[2 * i + 1];
    }
    int mejor = -1;
    int largo = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && grupos[j] == 0) {
            ++j;
        }
        if (j - i > largo) {
            mejor = i;
            largo = j - i;
        }
        i = j > i ? j : i + 1;
    }
    std::string texto;
    char grupo[8];
    for (int i = 0; i < 8; ++i) {
        if (i == mejor) {
            texto += "::";
            i += largo - 1;
            continue;
        }
        if (!texto.empty() && texto.back() != ':') {
            texto += ':';
        }
        std::snprintf(grupo, sizeof grupo, "%x", grupos[i]);
        texto += grupo;
    }
    return texto;
}

std::string mascara(unsigned prefijo) {
    std::uint8_t b[4];
    for (unsigned i = 0; i < 4; ++i) {
        unsigned bits = prefijo > 8 * i ? prefijo - 8 * i : 0;
        b[i] = static_cast<std::uint8_t>(bits >= 8 ? 0xff : (0xff00 >> bits) & 0xff);
    }
    return ipv4(b);
}

std::string servidor(const Servidor& s) {
    if (!s.v6) {
        return ipv4(s.bytes);
    }
    std::string texto = s.escrito[0] != '\0' ? std::string(s.escrito) : ipv6(s.bytes);
    if (s.zona != 0) {
        texto += '%' + std::to_string(s.zona);
    }
    return texto;
}

const char* tipo(Tipo t) {
    switch (t) {
    case Tipo::ethernet:
        return "Ethernet";
    case Tipo::inalambrica:
        return "LAN inalambrica";
    case Tipo::bucle:
        return "bucle invertido";
    case Tipo::tunel:
        return "tunel";
    case Tipo::puente:
        return "puente";
    case Tipo::ppp:
        return "PPP";
    case Tipo::otro:
        break;
    }
    return "otro tipo";
}

// A further value of a label, alone on its line from byte 39.
std::string continuacion(const std::string& valor) {
    return std::string(columnacontinuacion, ' ') + valor + "\r\n";
}

std::string escribirseccion(const Adaptador& a, const std::vector<Servidor>& servidores) {
    std::string texto = "Adaptador de " + std::string(tipo(a.tipo)) + " " + a.nombre + ":\r\n\r\n";
    if (!a.habilitado || !a.conectado) {
        texto += lineaetiqueta("Estado de los medios", "medios desconectados");
    } else {
        for (const Direccion& d : a.direcciones) {
            texto += lineaetiqueta("Direccion IPv4", ipv4(d.bytes));
            texto += lineaetiqueta("Mascara de subred", mascara(d.prefijo));
        }
        std::string primera = a.pasarelas.empty() ? "" : ipv4(a.pasarelas[0].bytes);
        texto += lineaetiqueta("Puerta de enlace predeterminada", primera);
        for (std::size_t i = 1; i < a.pasarelas.size(); ++i) {
            texto += continuacion(ipv4(a.pasarelas[i].bytes));
        }
    }
    if (a.tipo != Tipo::bucle) {
        // The adapter's own servers first, then the resolver's.
        std::vector<Servidor> todos = a.servidores;
        todos.insert(todos.end(), servidores.begin(), servidores.end());
        bool primero = true;
        for (const Servidor& s : todos) {
            if (s.zona != 0 && s.zona != a.indice) {
                continue;
            }
            texto +=
                primero ? lineaetiqueta("Servidores DNS", servidor(s)) : continuacion(servidor(s));
            primero = false;
        }
    }
    texto += lineaetiqueta("NetBIOS sobre TCP/IP", "Deshabilitado");
    return texto + "\r\n";
}

// Byte-wise substring search over a C string.
bool contiene(const char* texto, const char* clave) {
    return std::strstr(texto, clave) != nullptr;
}

// The text of a line from byte n on; empty when the line is shorter.
const char* desde(const char* line, std::size_t n) {
    return std::strlen(line) < n ? "" : line + n;
}

// The DNS log as the scan appends to it, with the system's reason for the
// first address that could not be written: a flush that fails drops its text,
// and the stream keeps no reason of its own.
struct Registro {
    std::FILE* f;
    int fallo;
};

// Appends one address to the DNS log so that it reaches the file at once.
void anotar(Registro* dnslog, const char* direccion) {
    if (std::fputs(direccion, dnslog->f) == EOF || std::fflush(dnslog->f) != 0) {
        if (dnslog->fallo == 0) {
            dnslog->fallo = errno != 0 ? errno : EIO;
        }
    }
}

// The configuration report as the scans read it: line by line, with room to
// hand back one line that was read ahead.
struct Lector {
    std::FILE* f;
    char devuelta[largoseccion];
    std::size_t largo = 0; // bytes handed back, from `inicio` on
    std::size_t inicio = 0;

    // Reads at most n-1 characters of a line, as leerlinea does.
    std::size_t leer(char* line, std::size_t n) {
        if (largo == 0) {
            return leerlinea(f, line, n);
        }
        std::size_t k = largo < n - 1 ? largo : n - 1;
        std::memcpy(line, devuelta + inicio, k);
        line[k] = '\0';
        inicio += k;
        largo -= k;
        return k;
    }

    // Hands a line back, to be read again next.
    void devolver(const char* line) {
        largo = std::strlen(line);
        std::memcpy(devuelta, line, largo);
        inicio = 0;
    }
};

// Whether a text, up to its line end, is a dotted IPv4 address.
bool esipv4(const char* texto) {
    std::uint8_t b[4];
    return ipv4::leer(&texto, b) && (*texto == '\0' || *texto == '\n');
}

// A further value alone on its line, after the blanks of its column.
bool escontinuacion(const char* line) {
    std::size_t n = std::strlen(line);
    if (n <= columnacontinuacion) {
        return false;
    }
    for (std::size_t i = 0; i < columnacontinuacion; ++i) {
        if (line[i] != ' ') {
            return false;
        }
    }
    return line[columnacontinuacion] != ' ' && line[columnacontinuacion] != '\n';
}

// The gateway line. Where its value is no IPv4 address (an IPv6 router, as a
// Windows with IPv6 lists first) and one of the continuation lines right after
// it holds one, the first such address is shown in the line's own form, and
// the scan goes on after those lines; otherwise the value is shown as it is.
// The line after them, read to see where they end, is handed back.
void puerta(Lector* informe, char* line, std::FILE* salida) {
    const char* valor = desde(line, columnavalor);
    char ipv4[largoseccion] = "";
    char siguiente[largoseccion];
    bool otra = *valor != '\0' && *valor != '\n' && !esipv4(valor);
    while (otra && informe->leer(siguiente, largoseccion) > 0) {
        if (!escontinuacion(siguiente)) {
            informe->devolver(siguiente);
            break;
        }
        if (ipv4[0] == '\0' && esipv4(siguiente + columnacontinuacion)) {
            std::strcpy(ipv4, siguiente + columnacontinuacion);
        }
    }
    if (ipv4[0] != '\0') {
        std::fprintf(salida, "La puerta de enlace es : %s\n", ipv4);
    } else {
        std::fprintf(salida, "La puerta de enlace es %s\n", desde(line, columnadospuntos));
    }
}

// The DNS lines of a section: what each server's line prints, from which
// column it is shown and logged, and how much of the next line is read.
struct Dns {
    const char* texto;
    std::size_t mostrado;
    std::size_t anotado;
    std::size_t siguiente; // 0: none is read
};

constexpr Dns servidoresdns[3] = {
    {"El primer DNS es %s\n", columnadospuntos, columnavalor, largoseccion},
    {"El segundo dns es : %s\n", columnacontinuacion, columnacontinuacion, largocabecera},
    {"El tercer dns es: %s\n", columnacontinuacion, columnacontinuacion, 0},
};

// One section of the configuration report, read after its header. Returns false
// when the report has ended, which ends the header scan too.
bool seccion(Lector* informe, char* line, int* iaux2, std::FILE* salida, Registro* dnslog) {
    const char* const direccionip = "IPv4";
    const char* const subnet = "subred";
    const char* const gateway = "Puerta de enlace";
    const char* const dns = "Servidores DNS";
    const char* const protocol = "NetBIOS";
    const char* const inet2 = "Adaptador";
    do {
        if (informe->leer(line, largoseccion) == 0) {
            return false;
        }
        if (contiene(line, direccionip)) {
            std::fprintf(salida, "La IP es %s\n", desde(line, columnadospuntos));
        }
        if (contiene(line, subnet)) {
            std::fprintf(salida, "La mascara subred es %s\n", desde(line, columnadospuntos));
        }
        if (contiene(line, gateway)) {
            puerta(informe, line, salida);
        }
        if (contiene(line, dns)) {
            // Up to three servers, each on the line after the one before,
            // until the NetBIOS line.
            for (std::size_t i = 0; i < 3; ++i) {
                const Dns& d = servidoresdns[i];
                if (i > 0 && contiene(line, protocol)) {
                    *iaux2 = 1;
                    break;
                }
                std::fprintf(salida, d.texto, desde(line, d.mostrado));
                anotar(dnslog, desde(line, d.anotado));
                if (d.siguiente > 0 && informe->leer(line, d.siguiente) == 0) {
                    return false;
                }
            }
        }
        if (contiene(line, inet2)) {
            *iaux2 = 1;
        }
    } while (*iaux2 == 0);
    return true;
}

} // namespace

std::string lineaetiqueta(const std::string& etiqueta, const std::string& valor) {
    std::string linea = "   " + etiqueta;
    if (linea.size() > columnadospuntos - 1) {
        linea.resize(columnadospuntos - 1);
    }
    // Dots on odd bytes and blanks on even ones, as the Windows utility pads.
    for (std::size_t i = linea.size(); i < columnadospuntos; ++i) {
        linea += i % 2 == 1 && i < columnadospuntos - 1 ? '.' : ' ';
    }
    return linea + ": " + valor + "\r\n";
}

std::string informeconfiguracion(const Maquina& m, const char* sistema) {
    std::string texto = "\r\nConfiguracion IP de " + std::string(sistema) + "\r\n\r\n";
    for (const Adaptador& a : m.adaptadores) {
        texto += escribirseccion(a, m.servidores);
    }
    return texto;
}

std::string informelista(const Maquina& m) {
    std::string texto =
        "\r\nEstado de admin.  Estado          Tipo             Nombre de interfaz\r\n"
        "-------------------------------------------------------------------------\r\n";
    for (const Adaptador& a : m.adaptadores) {
        char fila[64];
        std::snprintf(fila, sizeof fila, "%-18s%-16s%-17s",
                      a.habilitado ? "Habilitado" : "Deshabilitado",
                      a.habilitado && a.conectado ? "Conectado" : "Desconectado",
                      a.tipo == Tipo::bucle ? "Bucle invertido" : "Dedicado");
        texto += fila + a.nombre + "\r\n";
    }
    return texto + "\r\n";
}

void refactor(char* marcador) {
    for (int i = 0; i < 200 && marcador[i] != '\0'; ++i) {
        if (marcador[i] == ':') {
            marcador[i] = '\n';
            return;
        }
    }
}

int escanear(std::FILE* informe, const char* inet1, std::FILE* salida, std::FILE* dnslog,
             bool* hallado) {
    char line[largoseccion];
    int iaux2 = 0;
    Lector lector{informe, {}};
    Registro registro{dnslog, 0};
    bool visto = false;
    while (lector.leer(line, largocabecera) > 0) {
        refactor(line);
        if (!contiene(line, inet1)) {
            continue;
        }
        visto = true;
        if (!seccion(&lector, line, &iaux2, salida, &registro)) {
            break;
        }
    }
    if (hallado != nullptr) {
        *hallado = visto;
    }
    return registro.fallo;
}

bool formatoespanol(std::FILE* informe) {
    char line[largoseccion];
    bool cabecera = false;
    bool etiqueta = false;
    std::size_t n;
    while ((!cabecera || !etiqueta) && (n = leerlinea(informe, line, largoseccion)) > 0) {
        std::size_t fin = n > 0 && line[n - 1] == '\n' ? n - 1 : n;
        cabecera = cabecera || (contiene(line, "Adaptador") && fin > 0 && line[fin - 1] == ':');
        etiqueta =
            etiqueta || ((contiene(line, "IPv4") || contiene(line, "Estado de los medios")) &&
                         n > columnadospuntos && line[columnadospuntos] == ':');
    }
    return cabecera && etiqueta;
}

} // namespace red
