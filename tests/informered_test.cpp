// Unit tests of the adapter reports written from plain adapter data: the label
// lines, a whole configuration report and the adapter list.
#include "informered.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using red::Adaptador;
using red::Tipo;

red::Servidor v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    red::Servidor s{};
    s.bytes[0] = a;
    s.bytes[1] = b;
    s.bytes[2] = c;
    s.bytes[3] = d;
    return s;
}

red::Servidor enlacelocal(std::uint32_t zona) {
    red::Servidor s{};
    s.v6 = true;
    s.bytes[0] = 0xfe;
    s.bytes[1] = 0x80;
    s.bytes[15] = 1;
    s.zona = zona;
    return s;
}

Adaptador adaptador(unsigned indice, const char* nombre, Tipo tipo) {
    Adaptador a{};
    a.indice = indice;
    a.nombre = nombre;
    a.tipo = tipo;
    a.habilitado = true;
    a.conectado = true;
    return a;
}

red::Maquina maquina() {
    red::Maquina m;
    Adaptador lo = adaptador(1, "lo", Tipo::bucle);
    lo.direcciones.push_back({{127, 0, 0, 1}, 8});
    Adaptador eth = adaptador(2, "eth0", Tipo::ethernet);
    eth.direcciones.push_back({{198, 51, 100, 2}, 24});
    eth.direcciones.push_back({{203, 0, 113, 7}, 25});
    eth.pasarelas.push_back({{198, 51, 100, 1}, 100});
    eth.pasarelas.push_back({{198, 51, 100, 254}, 600});
    Adaptador wifi = adaptador(3, "wlp2s0", Tipo::inalambrica);
    wifi.conectado = false;
    wifi.direcciones.push_back({{203, 0, 113, 9}, 24});
    Adaptador br = adaptador(4, "br0", Tipo::puente);
    br.habilitado = false;
    m.adaptadores = {lo, eth, wifi, br};
    m.servidores = {v4(203, 0, 113, 53), enlacelocal(3), enlacelocal(2)};
    return m;
}

TEST(InformeRed, LabelLinesPutTheColonAtByte45) {
    const std::pair<const char*, const char*> casos[] = {
        {"Direccion IPv4", "198.51.100.2"},
        {"Mascara de subred", "255.255.255.0"},
        {"Puerta de enlace predeterminada", ""},
        {"Servidores DNS", "203.0.113.53"},
        {"Una etiqueta mucho mas larga que la columna", "x"},
    };
    for (const auto& [etiqueta, valor] : casos) {
        std::string linea = red::lineaetiqueta(etiqueta, valor);
        std::string inicio = std::string("   ") + etiqueta;
        EXPECT_EQ(linea.substr(0, 3), "   ");
        EXPECT_EQ(linea.substr(45, 2), ": ") << linea;
        EXPECT_EQ(linea.substr(47), std::string(valor) + "\r\n") << linea;
        if (inicio.size() < 44) {
            EXPECT_EQ(linea.substr(0, inicio.size()), inicio);
            EXPECT_EQ(linea.find_first_not_of(" .", inicio.size()), 45u) << linea;
        }
    }
}

TEST(InformeRed, WholeConfigurationReport) {
    const std::string continuacion(39, ' ');
    EXPECT_EQ(red::informeconfiguracion(maquina(), "Linux"),
              "\r\nConfiguracion IP de Linux\r\n\r\n"
              "Adaptador de bucle invertido lo:\r\n\r\n"
              "   Direccion IPv4. . . . . . . . . . . . . . : 127.0.0.1\r\n"
              "   Mascara de subred . . . . . . . . . . . . : 255.0.0.0\r\n"
              "   Puerta de enlace predeterminada . . . . . : \r\n"
              "   NetBIOS sobre TCP/IP. . . . . . . . . . . : Deshabilitado\r\n\r\n"
              "Adaptador de Ethernet eth0:\r\n\r\n"
              "   Direccion IPv4. . . . . . . . . . . . . . : 198.51.100.2\r\n"
              "   Mascara de subred . . . . . . . . . . . . : 255.255.255.0\r\n"
              "   Direccion IPv4. . . . . . . . . . . . . . : 203.0.113.7\r\n"
              "   Mascara de subred . . . . . . . . . . . . : 255.255.255.128\r\n"
              "   Puerta de enlace predeterminada . . . . . : 198.51.100.1\r\n" +
                  continuacion + "198.51.100.254\r\n" +
                  "   Servidores DNS. . . . . . . . . . . . . . : 203.0.113.53\r\n" + continuacion +
                  "fe80::1%2\r\n" +
                  "   NetBIOS sobre TCP/IP. . . . . . . . . . . : Deshabilitado\r\n\r\n"
                  "Adaptador de LAN inalambrica wlp2s0:\r\n\r\n"
                  "   Estado de los medios. . . . . . . . . . . : medios desconectados\r\n"
                  "   Servidores DNS. . . . . . . . . . . . . . : 203.0.113.53\r\n" +
                  continuacion + "fe80::1%3\r\n" +
                  "   NetBIOS sobre TCP/IP. . . . . . . . . . . : Deshabilitado\r\n\r\n"
                  "Adaptador de puente br0:\r\n\r\n"
                  "   Estado de los medios. . . . . . . . . . . : medios desconectados\r\n"
                  "   Servidores DNS. . . . . . . . . . . . . . : 203.0.113.53\r\n"
                  "   NetBIOS sobre TCP/IP. . . . . . . . . . . : Deshabilitado\r\n\r\n");
}

TEST(InformeRed, AdapterList) {
    EXPECT_EQ(red::informelista(maquina()),
              "\r\nEstado de admin.  Estado          Tipo             Nombre de interfaz\r\n"
              "-------------------------------------------------------------------------\r\n"
              "Habilitado        Conectado       Bucle invertido  lo\r\n"
              "Habilitado        Conectado       Dedicado         eth0\r\n"
              "Habilitado        Desconectado    Dedicado         wlp2s0\r\n"
              "Deshabilitado     Desconectado    Dedicado         br0\r\n"
              "\r\n");
}

TEST(InformeRed, NoServersNoDnsLine) {
    red::Maquina m = maquina();
    m.servidores.clear();
    EXPECT_EQ(red::informeconfiguracion(m, "Windows").find("Servidores DNS"), std::string::npos);
}

} // namespace
