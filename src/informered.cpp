#include "informered.h"

#include <cstdio>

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
    return std::string(39, ' ') + valor + "\r\n";
}

std::string seccion(const Adaptador& a, const std::vector<Servidor>& servidores) {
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

} // namespace

std::string lineaetiqueta(const std::string& etiqueta, const std::string& valor) {
    std::string linea = "   " + etiqueta;
    if (linea.size() > 44) {
        linea.resize(44);
    }
    // Dots on odd bytes and blanks on even ones, as the Windows utility pads.
    for (std::size_t i = linea.size(); i < 45; ++i) {
        linea += i % 2 == 1 && i < 44 ? '.' : ' ';
    }
    return linea + ": " + valor + "\r\n";
}

std::string informeconfiguracion(const Maquina& m, const char* sistema) {
    std::string texto = "\r\nConfiguracion IP de " + std::string(sistema) + "\r\n\r\n";
    for (const Adaptador& a : m.adaptadores) {
        texto += seccion(a, m.servidores);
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

} // namespace red
