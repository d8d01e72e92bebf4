// Unit tests of the adapter reports: written from plain adapter data (the
// label lines, a whole configuration report and the adapter list) and scanned
// back for one adapter's section.
#include "flujo.h"
#include "informered.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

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

TEST(InformeRed, LabelsThatReachTheColumn) {
    // Up to 41 bytes a label keeps its own, padded to the colon; longer ones
    // are cut at 41, so that the colon still stands at byte 45.
    const std::string e(42, 'e');
    EXPECT_EQ(red::lineaetiqueta(e.substr(0, 40), "v"), "   " + e.substr(0, 40) + ". : v\r\n");
    EXPECT_EQ(red::lineaetiqueta(e.substr(0, 41), "v"), "   " + e.substr(0, 41) + " : v\r\n");
    EXPECT_EQ(red::lineaetiqueta(e, "v"), "   " + e.substr(0, 41) + " : v\r\n");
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

red::Servidor v6(std::initializer_list<unsigned> grupos) {
    red::Servidor s{};
    s.v6 = true;
    int i = 0;
    for (unsigned g : grupos) {
        s.bytes[2 * i] = static_cast<std::uint8_t>(g >> 8);
        s.bytes[2 * i + 1] = static_cast<std::uint8_t>(g & 0xff);
        ++i;
    }
    return s;
}

TEST(InformeRed, MasksOfEveryPrefixLengthAndIpv6InItsShortForm) {
    red::Maquina m;
    Adaptador eth = adaptador(2, "eth0", Tipo::ethernet);
    const std::pair<unsigned, const char*> mascaras[] = {
        {0, "0.0.0.0"},          {1, "128.0.0.0"},        {7, "254.0.0.0"},
        {8, "255.0.0.0"},        {9, "255.128.0.0"},      {15, "255.254.0.0"},
        {16, "255.255.0.0"},     {17, "255.255.128.0"},   {23, "255.255.254.0"},
        {24, "255.255.255.0"},   {25, "255.255.255.128"}, {30, "255.255.255.252"},
        {31, "255.255.255.254"}, {32, "255.255.255.255"},
    };
    std::string esperado =
        "\r\nConfiguracion IP de Linux\r\n\r\nAdaptador de Ethernet eth0:\r\n\r\n";
    for (const auto& [prefijo, texto] : mascaras) {
        eth.direcciones.push_back({{198, 51, 100, 2}, prefijo});
        esperado += "   Direccion IPv4. . . . . . . . . . . . . . : 198.51.100.2\r\n"
                    "   Mascara de subred . . . . . . . . . . . . : " +
                    std::string(texto) + "\r\n";
    }
    esperado += "   Puerta de enlace predeterminada . . . . . : \r\n";
    m.adaptadores = {eth};
    // The longest run of two or more zero groups is "::", the first of two
    // as long; a lone zero group stays; groups lose their leading zeros.
    const std::pair<red::Servidor, const char*> servidores[] = {
        {v6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), "2001:db8::1:0:0:1"},
        {v6({0x2001, 0xdb8, 0, 1, 0, 0, 0, 1}), "2001:db8:0:1::1"},
        {v6({1, 0, 2, 0, 3, 0, 4, 0}), "1:0:2:0:3:0:4:0"},
        {v6({}), "::"},
        {v6({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
        {v6({1}), "1::"},
        {v6({0, 0, 0xabcd, 0, 0, 0, 0, 0x0f0}), "0:0:abcd::f0"},
        {v6({0xfe80, 0, 0, 0, 0, 0, 0, 0xffff}), "fe80::ffff"},
    };
    const std::string continuacion(39, ' ');
    for (const auto& [servidor, texto] : servidores) {
        m.servidores.push_back(servidor);
        esperado += (m.servidores.size() == 1 ? "   Servidores DNS. . . . . . . . . . . . . . : "
                                              : continuacion) +
                    std::string(texto) + "\r\n";
    }
    esperado += "   NetBIOS sobre TCP/IP. . . . . . . . . . . : Deshabilitado\r\n\r\n";
    EXPECT_EQ(red::informeconfiguracion(m, "Linux"), esperado);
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

TEST(InformeRed, IPv6ServersInTheirShortForm) {
    // The short form of RFC 5952: a lone zero group stays "0", the longest
    // run of zero groups becomes "::", and of two equal runs the first.
    const std::pair<std::array<std::uint16_t, 8>, const char*> casos[] = {
        {{0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}, "2001:db8:0:1:1:1:1:1"},
        {{0x2001, 0, 0, 1, 0, 0, 0, 1}, "2001:0:0:1::1"},
        {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},
        {{0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
        {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
        {{0x2001, 0xdb8, 0xaaaa, 0xbbbb, 0xcccc, 0xdddd, 0xeeee, 0xf},
         "2001:db8:aaaa:bbbb:cccc:dddd:eeee:f"},
    };
    for (const auto& [grupos, texto] : casos) {
        red::Servidor s{};
        s.v6 = true;
        for (std::size_t i = 0; i < 8; ++i) {
            s.bytes[2 * i] = static_cast<std::uint8_t>(grupos[i] >> 8);
            s.bytes[2 * i + 1] = static_cast<std::uint8_t>(grupos[i] & 0xff);
        }
        red::Maquina m;
        m.adaptadores = {adaptador(2, "eth0", Tipo::ethernet)};
        m.servidores = {s};
        EXPECT_NE(red::informeconfiguracion(m, "Linux")
                      .find("   Servidores DNS. . . . . . . . . . . . . . : " + std::string(texto) +
                            "\r\n"),
                  std::string::npos)
            << texto;
    }
}

TEST(InformeRed, NoServersNoDnsLine) {
    red::Maquina m = maquina();
    m.servidores.clear();
    EXPECT_EQ(red::informeconfiguracion(m, "Windows").find("Servidores DNS"), std::string::npos);
}

TEST(Refactor, FirstColonBecomesLineFeed) {
    const std::pair<std::string, std::string> casos[] = {
        {"sin dos puntos\n", "sin dos puntos\n"},
        {":primero", "\nprimero"},
        {"a:b:c\n", "a\nb:c\n"},
        {"", ""},
        {"Adaptador de Ethernet Ethernet 2:\n", "Adaptador de Ethernet Ethernet 2\n\n"},
        // Only the first 200 characters are looked at.
        {std::string(200, 'x') + ":", std::string(200, 'x') + ":"},
        {std::string(199, 'x') + ":", std::string(199, 'x') + "\n"},
    };
    for (const auto& [entrada, salida] : casos) {
        std::string texto = entrada;
        red::refactor(texto.data());
        EXPECT_EQ(texto, salida);
    }
}

// What the scan prints and logs for one adapter of a report.
struct Escaneo {
    std::string impreso;
    std::string dns;
};

Escaneo escaneo(const std::string& informe, const char* nombre) {
    std::FILE* f = flujo(informe);
    std::FILE* salida = std::tmpfile();
    std::FILE* dnslog = std::tmpfile();
    EXPECT_EQ(red::escanear(f, nombre, salida, dnslog), 0);
    Escaneo e{contenido(salida), contenido(dnslog)};
    std::fclose(f);
    std::fclose(salida);
    std::fclose(dnslog);
    return e;
}

// A labelled report line: the colon at byte 45, the value from byte 47.
// A label line of the Spanish utility, its padding as that utility writes it.
std::string etiqueta(const std::string& nombre, const std::string& valor) {
    static const std::map<std::string, std::string> rotulos = {
        {"Descripcion", "   Descripcion . . . . . . . . . . . . . . . : "},
        {"Direccion IPv4", "   Direccion IPv4. . . . . . . . . . . . . . : "},
        {"Estado de los medios", "   Estado de los medios. . . . . . . . . . . : "},
        {"Mascara de subred", "   Mascara de subred . . . . . . . . . . . . : "},
        {"NetBIOS sobre TCP/IP", "   NetBIOS sobre TCP/IP. . . . . . . . . . . : "},
        {"Puerta de enlace predeterminada", "   Puerta de enlace predeterminada . . . . . : "},
        {"Servidores DNS", "   Servidores DNS. . . . . . . . . . . . . . : "},
    };
    return rotulos.at(nombre) + valor + "\r\n";
}

std::string continuacion(const std::string& valor) {
    return std::string(39, ' ') + valor + "\r\n";
}

std::string cabecera(const std::string& tipo, const std::string& nombre) {
    return "Adaptador de " + tipo + " " + nombre + ":\r\n\r\n";
}

// A line without its line end, as the last line of a report may be.
std::string sinfin(const std::string& linea) {
    return linea.substr(0, linea.size() - 2);
}

const std::string netbios = etiqueta("NetBIOS sobre TCP/IP", "Habilitado");

// Adapters with one to four DNS servers, an empty gateway and no DNS line.
const std::string informe =
    "\r\nConfiguracion IP de Windows\r\n\r\n" + cabecera("Ethernet", "Ethernet") +
    etiqueta("Direccion IPv4", "198.51.100.10") + etiqueta("Mascara de subred", "255.255.255.0") +
    etiqueta("Puerta de enlace predeterminada", "198.51.100.1") +
    etiqueta("Servidores DNS", "203.0.113.1") + netbios + "\r\n" +
    cabecera("Ethernet", "Ethernet 2") + etiqueta("Direccion IPv4", "198.51.100.20") +
    etiqueta("Mascara de subred", "255.255.255.128") +
    etiqueta("Puerta de enlace predeterminada", "") + etiqueta("Servidores DNS", "203.0.113.2") +
    continuacion("203.0.113.3") + netbios + "\r\n" + cabecera("LAN inalambrica", "Wi-Fi") +
    etiqueta("Direccion IPv4", "198.51.100.30") + etiqueta("Servidores DNS", "203.0.113.4") +
    continuacion("203.0.113.5") + continuacion("203.0.113.6") + netbios + "\r\n" +
    cabecera("Ethernet", "Cuatro") + etiqueta("Servidores DNS", "203.0.113.7") +
    continuacion("203.0.113.8") + continuacion("203.0.113.9") + continuacion("203.0.113.10") +
    etiqueta("Direccion IPv4", "198.51.100.31") + netbios + "\r\n" +
    cabecera("Ethernet", "SinDNS") + etiqueta("Direccion IPv4", "198.51.100.40") + netbios +
    "\r\n" + cabecera("Ethernet", "Ultimo") + sinfin(etiqueta("Direccion IPv4", "198.51.100.50"));

// A DNS log that takes nothing (a full disk): the scan prints all it found
// and gives the reason of the first address the log could not take.
TEST(Escanear, DnsLogThatCannotBeWritten) {
    std::FILE* lleno = std::fopen("/dev/full", "w");
    ASSERT_NE(lleno, nullptr);
    std::FILE* f = flujo(informe);
    std::FILE* salida = std::tmpfile();
    EXPECT_EQ(red::escanear(f, "Wi-Fi\n", salida, lleno), ENOSPC);
    EXPECT_EQ(contenido(salida), escaneo(informe, "Wi-Fi\n").impreso);
    EXPECT_NE(contenido(salida).find("El tercer dns es: 203.0.113.6"), std::string::npos);
    std::fclose(f);
    std::fclose(salida);
    std::fclose(lleno);
}

struct CasoSeccion {
    std::string nombre;
    std::string fichero;
    std::string impreso;
    std::string dns;
};

TEST(Escanear, SectionOfOneAdapter) {
    const std::string seccion2 = "Adaptador de Ethernet X:\r\n\r\n" +
                                 etiqueta("Descripcion", "Adaptador virtual") +
                                 etiqueta("Direccion IPv4", "198.51.100.60") + netbios;
    const std::string corta = "Adaptador de Ethernet X:\r\n   IPv4 corta\r\n" +
                              etiqueta("Mascara de subred", "255.0.0.0") + netbios +
                              "Adaptador de Ethernet Y:\r\n";
    const std::string larga = "Adaptador de Ethernet X:\r\n" + std::string(149, 'x') +
                              etiqueta("Direccion IPv4", "198.51.100.70") +
                              "Adaptador de Ethernet Y:\r\n";
    const std::string dos =
        "Adaptador de Ethernet A:\r\n\r\n" + etiqueta("Direccion IPv4", "198.51.100.10") +
        etiqueta("Servidores DNS", "203.0.113.1") + netbios + "\r\n" +
        "Adaptador de Ethernet B:\r\n\r\n" + sinfin(etiqueta("Direccion IPv4", "198.51.100.20"));
    const std::string blanco1 = "Adaptador de Ethernet X:\r\n\r\n" +
                                etiqueta("Servidores DNS", "203.0.113.1") + "\r\n" + netbios;
    const std::string blanco2 = "Adaptador de Ethernet X:\r\n\r\n" +
                                etiqueta("Servidores DNS", "203.0.113.1") + std::string(39, ' ') +
                                "203.0.113.2\r\n\r\n" + netbios;
    const CasoSeccion casos[] = {
        {"Ethernet\n", informe,
         "La IP es : 198.51.100.10\n\nLa mascara subred es : 255.255.255.0\n\n"
         "La puerta de enlace es : 198.51.100.1\n\nEl primer DNS es : 203.0.113.1\n\n",
         "203.0.113.1\n"},
        {"Ethernet 2\n", informe,
         "La IP es : 198.51.100.20\n\nLa mascara subred es : 255.255.255.128\n\n"
         "La puerta de enlace es : \n\nEl primer DNS es : 203.0.113.2\n\n"
         "El segundo dns es : 203.0.113.3\n\n",
         "203.0.113.2\n203.0.113.3\n"},
        // Three servers: the NetBIOS line is not looked for; the section runs on
        // to the next header.
        {"Wi-Fi\n", informe,
         "La IP es : 198.51.100.30\n\nEl primer DNS es : 203.0.113.4\n\n"
         "El segundo dns es : 203.0.113.5\n\nEl tercer dns es: 203.0.113.6\n\n",
         "203.0.113.4\n203.0.113.5\n203.0.113.6\n"},
        {"Cuatro\n", informe,
         "El primer DNS es : 203.0.113.7\n\nEl segundo dns es : 203.0.113.8\n\n"
         "El tercer dns es: 203.0.113.9\n\nLa IP es : 198.51.100.31\n\n",
         "203.0.113.7\n203.0.113.8\n203.0.113.9\n"},
        {"SinDNS\n", informe, "La IP es : 198.51.100.40\n\n", ""},
        {"Ultimo\n", informe, "La IP es : 198.51.100.50\n", ""},
        {"Nadie\n", informe, "", ""},
        {"ethernet\n", informe, "", ""},
        // "Adaptador" in a value ends the section there.
        {"X\n", seccion2, "", ""},
        // A line shorter than 45 bytes shows an empty value.
        {"X\n", corta, "La IP es \nLa mascara subred es : 255.0.0.0\n\n", ""},
        // A line longer than 149 bytes is read in pieces, each a line of its own.
        {"X\n", larga, "La IP es : 198.51.100.70\n\n", ""},
        // A blank line right after the servers' first line, or their second,
        // is shown as a server of its own, empty, and goes to no log.
        {"X\n", blanco1, "El primer DNS es : 203.0.113.1\n\nEl segundo dns es : \n",
         "203.0.113.1\n"},
        {"X\n", blanco2,
         "El primer DNS es : 203.0.113.1\n\nEl segundo dns es : 203.0.113.2\n\n"
         "El tercer dns es: \n",
         "203.0.113.1\n203.0.113.2\n"},
        // A lone line feed: the first line is a header; once that section has
        // ended, each matching line gets one pass on the line after it.
        {"\n", dos,
         "La IP es : 198.51.100.10\n\nEl primer DNS es : 203.0.113.1\n\n"
         "La IP es : 198.51.100.20\n",
         "203.0.113.1\n"},
    };
    for (const CasoSeccion& caso : casos) {
        Escaneo e = escaneo(caso.fichero, caso.nombre.c_str());
        EXPECT_EQ(e.impreso, caso.impreso) << caso.nombre;
        EXPECT_EQ(e.dns, caso.dns) << caso.nombre;
    }
}

// On a Windows with IPv6 the gateway line may hold the IPv6 router and the
// IPv4 gateway stand on a continuation line: the first IPv4 one is shown.
TEST(Escanear, IPv4GatewayAfterAnIPv6Router) {
    const std::string ipv6 = "fe80::2e96:82ff:fe40:18b4%4";
    const std::string pie = etiqueta("Servidores DNS", "203.0.113.1") + netbios;
    auto seccion = [&](const std::string& lineas) {
        return cabecera("Ethernet", "Ethernet") + etiqueta("Direccion IPv4", "198.51.100.10") +
               lineas + pie;
    };
    const std::string ip = "La IP es : 198.51.100.10\n\n";
    const std::string dns = "El primer DNS es : 203.0.113.1\n\n";
    const std::pair<std::string, std::string> casos[] = {
        {etiqueta("Puerta de enlace predeterminada", ipv6) + continuacion("198.51.100.1"),
         "La puerta de enlace es : 198.51.100.1\n\n"},
        {etiqueta("Puerta de enlace predeterminada", ipv6) + continuacion("fe80::1%4") +
             continuacion("198.51.100.1") + continuacion("198.51.100.2"),
         "La puerta de enlace es : 198.51.100.1\n\n"},
        {etiqueta("Puerta de enlace predeterminada", "198.51.100.1") + continuacion("fe80::1%4"),
         "La puerta de enlace es : 198.51.100.1\n\n"},
        {etiqueta("Puerta de enlace predeterminada", ipv6) + continuacion("fe80::1%4"),
         "La puerta de enlace es : " + ipv6 + "\n\n"},
        {etiqueta("Puerta de enlace predeterminada", ipv6),
         "La puerta de enlace es : " + ipv6 + "\n\n"},
        {etiqueta("Puerta de enlace predeterminada", "") + continuacion("198.51.100.1"),
         "La puerta de enlace es : \n\n"},
        {etiqueta("Puerta de enlace predeterminada", ipv6) + continuacion("198.51.100.300"),
         "La puerta de enlace es : " + ipv6 + "\n\n"},
        // Only four parts of one to three digits, none above 255, make an
        // address; the first continuation line that holds one is shown.
        {etiqueta("Puerta de enlace predeterminada", ipv6) + continuacion("198.51.100") +
             continuacion("198.51.100.1.2") + continuacion("256.51.100.1") +
             continuacion("1980.51.100.1") + continuacion("0198.51.100.1") +
             continuacion("198.51.100.1x") + continuacion(".51.100.1") +
             continuacion("198.51.100.255") + continuacion("198.51.100.254"),
         "La puerta de enlace es : 198.51.100.255\n\n"},
        // A gateway line that holds an address is shown as it is: the lines
        // after it are not read as its own.
        {etiqueta("Puerta de enlace predeterminada", "198.51.100.1") + continuacion("198.51.100.2"),
         "La puerta de enlace es : 198.51.100.1\n\n"},
        // A line of blanks, an empty one, or one that does not start with
        // blanks, ends the continuation lines.
        {etiqueta("Puerta de enlace predeterminada", ipv6) + "x" +
             continuacion("198.51.100.1").substr(1),
         "La puerta de enlace es : " + ipv6 + "\n\n"},
        {etiqueta("Puerta de enlace predeterminada", ipv6) + std::string(39, ' ') + "\r\n" +
             continuacion("198.51.100.1"),
         "La puerta de enlace es : " + ipv6 + "\n\n"},
        {etiqueta("Puerta de enlace predeterminada", ipv6) + "\r\n" + continuacion("198.51.100.1"),
         "La puerta de enlace es : " + ipv6 + "\n\n"},
    };
    for (const auto& [lineas, puerta] : casos) {
        Escaneo e = escaneo(seccion(lineas), "Ethernet\n");
        EXPECT_EQ(e.impreso, ip + puerta + dns) << lineas;
        EXPECT_EQ(e.dns, "203.0.113.1\n") << lineas;
    }
    // The report may end right after the gateway's continuation lines.
    Escaneo e = escaneo(cabecera("Ethernet", "Ethernet") +
                            etiqueta("Puerta de enlace predeterminada", ipv6) +
                            sinfin(continuacion("198.51.100.1")),
                        "Ethernet\n");
    EXPECT_EQ(e.impreso, "La puerta de enlace es : 198.51.100.1\n");
}

// The line after the gateway's continuation lines, read to see where they end,
// is handed back and read again as it was, whatever its length: the same as
// where it is read once, after a gateway that needs no look ahead.
TEST(Escanear, LineReadAheadReadsAgainAsItWas) {
    const std::string ipv6 = "fe80::2e96:82ff:fe40:18b4%4";
    for (std::size_t relleno : {0, 80, 90, 91, 92, 100, 150, 300}) {
        const std::string pie =
            etiqueta("Servidores DNS", "203.0.113.1" + std::string(relleno, 'x')) + netbios;
        auto seccion = [&](const std::string& puerta) {
            return cabecera("Ethernet", "Ethernet") + puerta + pie;
        };
        Escaneo una = escaneo(seccion(etiqueta("Puerta de enlace predeterminada", "198.51.100.1")),
                              "Ethernet\n");
        Escaneo dos = escaneo(seccion(etiqueta("Puerta de enlace predeterminada", ipv6) +
                                      continuacion("198.51.100.1")),
                              "Ethernet\n");
        EXPECT_EQ(dos.impreso, una.impreso) << relleno;
        EXPECT_EQ(dos.dns, una.dns) << relleno;
    }
}

// A report of 1 MB in lines of 10,000 bytes, every piece full of keywords, scanned
// for the name that every line holds.
TEST(Escanear, LargeReportWithLongLines) {
    const std::string trozo =
        "   Servidores DNS. . : IPv4 subred Puerta de enlace NetBIOS Adaptador ";
    std::string linea;
    while (linea.size() + trozo.size() < 10000) {
        linea += trozo;
    }
    linea.resize(9998, 'x');
    std::string fichero;
    for (int i = 0; i < 100; ++i) {
        fichero += linea + "\r\n";
    }
    std::FILE* f = flujo(fichero);
    std::FILE* salida = std::tmpfile();
    std::FILE* dnslog = std::tmpfile();
    red::escanear(f, "\n", salida, dnslog);
    // Read in pieces of 149 bytes, the lines give 2,500 pieces that each hold
    // every label: each piece prints the four values, the same 104 bytes
    // from its first colon on, and logs that value from its third byte.
    std::string impreso = contenido(salida);
    const char* const etiquetas[] = {"La IP es ", "La mascara subred es ",
                                     "La puerta de enlace es ", "El primer DNS es "};
    std::string log;
    std::size_t p = 0;
    std::size_t piezas = 0;
    for (; p < impreso.size(); ++piezas) {
        std::string valor;
        for (const char* etiqueta : etiquetas) {
            std::size_t fin = impreso.find('\n', p);
            ASSERT_NE(fin, std::string::npos);
            std::string linea = impreso.substr(p, fin - p);
            ASSERT_EQ(linea.rfind(etiqueta, 0), 0u) << piezas << ": " << linea.substr(0, 40);
            std::string este = linea.substr(std::string(etiqueta).size());
            EXPECT_EQ(este.size(), 104u) << piezas;
            EXPECT_TRUE(valor.empty() || este == valor) << piezas;
            valor = este;
            p = fin + 1;
        }
        if (piezas == 0) {
            EXPECT_EQ(valor, "ervidores DNS. . : IPv4 subred Puerta de enlace NetBIOS Adaptador    "
                             "Servidores DNS. . : IPv4 subred Pue");
        }
        log += valor.substr(2);
    }
    EXPECT_EQ(piezas, 2500u);
    EXPECT_EQ(contenido(dnslog), log);
    std::fclose(f);
    std::fclose(salida);
    std::fclose(dnslog);
}

// A machine's adapters through the writer, and each one's section found again
// by the scan: what it prints and what it logs.
struct CasoVuelta {
    const char* nombre;
    std::string impreso;
    std::string dns;
};

TEST(InformeRed, RoundTripThroughWriterAndScan) {
    const CasoVuelta casos[] = {
        {"lo\n",
         "La IP es : 127.0.0.1\n\nLa mascara subred es : 255.0.0.0\n\n"
         "La puerta de enlace es : \n\n",
         ""},
        {"eth0\n",
         "La IP es : 198.51.100.2\n\nLa mascara subred es : 255.255.255.0\n\n"
         "La IP es : 203.0.113.7\n\nLa mascara subred es : 255.255.255.128\n\n"
         "La puerta de enlace es : 198.51.100.1\n\nEl primer DNS es : 203.0.113.53\n\n"
         "El segundo dns es : fe80::1%2\n\n",
         "203.0.113.53\nfe80::1%2\n"},
        {"wlp2s0\n", "El primer DNS es : 203.0.113.53\n\nEl segundo dns es : fe80::1%3\n\n",
         "203.0.113.53\nfe80::1%3\n"},
        {"br0\n", "El primer DNS es : 203.0.113.53\n\n", "203.0.113.53\n"},
        {"eth\n", "", ""},
    };
    const std::string texto = red::informeconfiguracion(maquina(), "Linux");
    for (const CasoVuelta& caso : casos) {
        Escaneo e = escaneo(texto, caso.nombre);
        EXPECT_EQ(e.impreso, caso.impreso) << caso.nombre;
        EXPECT_EQ(e.dns, caso.dns) << caso.nombre;
    }
}

// Whether a report has the Spanish layout that the scan reads.
TEST(InformeRed, SpanishLayoutIsChecked) {
    const std::string espanol = red::informeconfiguracion(maquina(), "Windows");
    const std::string ingles =
        "\r\nWindows IP Configuration\r\n\r\nEthernet adapter Ethernet:\r\n\r\n"
        "   IPv4 Address. . . . . . . . . . . : 198.51.100.2\r\n";
    const std::pair<std::string, bool> casos[] = {
        {espanol, true},
        {cabecera("Ethernet", "Ethernet") +
             etiqueta("Estado de los medios", "medios desconectados"),
         true},
        {ingles, false},
        {"", false},
        {cabecera("Ethernet", "Ethernet"), false},
        {etiqueta("Direccion IPv4", "198.51.100.2"), false},
        {"Adaptador de Ethernet Ethernet\r\n" + etiqueta("Direccion IPv4", "198.51.100.2"), false},
        {cabecera("Ethernet", "Ethernet") + "   Direccion IPv4 : 198.51.100.2\r\n", false},
        // A long label line whose colon stands elsewhere is another layout.
        {cabecera("Ethernet", "Ethernet") +
             "   Direccion IPv4. . . . . . . . . . . . . : 198.51.100.2\r\n",
         false},
    };
    for (const auto& [texto, esperado] : casos) {
        std::FILE* f = flujo(texto);
        EXPECT_EQ(red::formatoespanol(f), esperado) << texto;
        std::fclose(f);
    }
}

} // namespace
