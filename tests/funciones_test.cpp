// Unit tests of the readers and scanners behind the menu and the checks.
#include "funciones.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

// A stream holding the given bytes, read from its start.
std::FILE* flujo(const std::string& bytes) {
    // tmpfile opens in binary mode, so the CR LF pairs and NUL bytes of the cases reach the
    // readers unchanged on Windows too.
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Everything left in a stream, as raw bytes.
std::string resto(std::FILE* f) {
    std::string s;
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = std::getc(f)) != EOF) {
        s += static_cast<char>(c);
    }
    return s;
}

// Everything written to a stream from its start.
std::string contenido(std::FILE* f) {
    // C also requires a repositioning call like this one between writing to a stream and reading
    // from it.
    std::rewind(f);
    return resto(f);
}

struct CasoNumero {
    std::string entrada;
    int resultado;
    // Stays at 7, which the test puts in beforehand, in the rows where no number is read.
    int valor;
    // What must still be unread after the call, since later readers go on from that very byte.
    std::string queda;
};

// The prefix picks the base: "0x3" is hexadecimal, "010" is octal and gives 8. In "08" the 8 is no
// octal digit, so the number is 0 and the 8 stays unread. "0xg" loses its x as well, and a sign
// without digits is consumed too. 4294967297 is 2^32 + 1: it must clamp to INT_MAX rather than
// wrap round to 1. A CR right after the number is taken together with it, but the line feed is
// left.
TEST(LeerNumero, ReadsAsPercentI) {
    const CasoNumero casos[] = {
        {"0\n", 1, 0, "\n"},
        {"3\n", 1, 3, "\n"},
        {"-1\n", 1, -1, "\n"},
        {"+2\n", 1, 2, "\n"},
        {"  \n\n \t 2\n", 1, 2, "\n"},
        {"0x3\n", 1, 3, "\n"},
        {"0X1f\n", 1, 31, "\n"},
        {"03\n", 1, 3, "\n"},
        {"010\n", 1, 8, "\n"},
        {"08\n", 1, 0, "8\n"},
        {"09\n", 1, 0, "9\n"},
        {"0xg\n", 1, 0, "g\n"},
        {"3abc\n", 1, 3, "abc\n"},
        {"3 127.0.0.1\n", 1, 3, " 127.0.0.1\n"},
        {"3\r\n", 1, 3, "\n"},
        {"\r\n\r\n1\r\n", 1, 1, "\n"},
        {"99999999999999999999\n", 1, INT_MAX, "\n"},
        {"-99999999999999999999\n", 1, INT_MIN, "\n"},
        {"4294967297\n", 1, INT_MAX, "\n"},
        {"abc\n", 0, 7, "abc\n"},
        {"- 3\n", 0, 7, " 3\n"},
        {"", EOF, 7, ""},
        {"  \n\t\n", EOF, 7, ""},
        {"-", EOF, 7, ""},
    };
    for (const CasoNumero& caso : casos) {
        std::FILE* f = flujo(caso.entrada);
        // No row that reads a number expects 7, so a 7 afterwards means that the variable was left
        // alone.
        int valor = 7;
        EXPECT_EQ(leernumero(f, &valor), caso.resultado) << caso.entrada;
        EXPECT_EQ(valor, caso.valor) << caso.entrada;
        // Drains the stream, so it has to come after the call under test.
        EXPECT_EQ(resto(f), caso.queda) << caso.entrada;
        std::fclose(f);
    }
}

TEST(LeerPalabra, TakesWholeWordsAndRefusesWhatDoesNotFit) {
    std::FILE* f = flujo("  uno\r\n dos  " + std::string(12, 'x') + " c\n");
    // Room for nine characters and the terminator, so the twelve x's cannot fit.
    char buf[10];
    EXPECT_EQ(leerpalabra(f, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "uno");
    EXPECT_EQ(leerpalabra(f, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "dos");
    // Too long: consumed whole, never cut into two words.
    EXPECT_EQ(leerpalabra(f, buf, sizeof buf), Palabra::rechazada);
    // A refused word still leaves its first nine characters, terminated, in the buffer: the
    // returned value, not the text, tells that it was refused.
    EXPECT_STREQ(buf, "xxxxxxxxx");
    EXPECT_EQ(leerpalabra(f, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "c");
    // The line feed after "c" is skipped as blank before the end is met, so it does not count as
    // an empty word.
    EXPECT_EQ(leerpalabra(f, buf, sizeof buf), Palabra::fin);
    std::fclose(f);

    // The length is given because a string built from the bare literal would stop at the NUL. The
    // NUL does not split the word either: "b" is consumed with the refused one, and the next call
    // finds "c".
    std::FILE* g = flujo(std::string("a\0b c", 5));
    EXPECT_EQ(leerpalabra(g, buf, sizeof buf), Palabra::rechazada);
    EXPECT_EQ(leerpalabra(g, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "c");
    std::fclose(g);

    // A word of exactly n-1 bytes fits.
    std::FILE* h = flujo("123456789\n");
    EXPECT_EQ(leerpalabra(h, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "123456789");
    // The blank that ends a word is not consumed.
    EXPECT_EQ(resto(h), "\n");
    std::fclose(h);
}

TEST(LeerLinea, ReadsPiecesAndConvertsCrLf) {
    std::FILE* f = flujo("abcdef\r\nxy\rz\nfin");
    // Four characters a call and the terminator, small enough to split the first line in two.
    char buf[5];
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "abcd");
    // The CR LF pair comes back as a single line feed and counts as one in the returned length.
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "ef\n");
    // A CR without a line feed after it is kept as data. These four characters fill the buffer, so
    // the line feed that ends the line is left for the next call.
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "xy\rz");
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 1u);
    EXPECT_STREQ(buf, "\n");
    // A last line without a line end is returned as it is, with no line feed added; the 0 below is
    // then the sign of the end.
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "fin");
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 0u);
    std::fclose(f);
}

struct CasoInforme {
    // Names the row in a failure message, as the reports are too long to show.
    const char* nombre;
    std::string informe;
    bool responde;
    // The whole text expected in the buffer: the figure with "ms" and one line feed, or "ERROR".
    std::string validar;
};

// A report counts as answered when its last line ends in "ms" after other text: "ms" alone on that
// line fails, while "Media = ms" passes without any digit. The figure gets its line feed even
// where the report has none. Of 40 digits, 36 are kept, as 36 + "ms" + line feed + terminator fill
// the 40 bytes of validar.
TEST(JuzgarInforme, TailAndFigure) {
    const std::string cabeza = "\r\nHaciendo ping a 127.0.0.1:\r\n\r\nEstadisticas de ping:\r\n";
    const CasoInforme casos[] = {
        {"una cifra", cabeza + "    Minimo = 0ms, Maximo = 9ms, Media = 5ms\r\n", true, "5ms\n"},
        {"dos cifras", cabeza + "    Minimo = 10ms, Maximo = 15ms, Media = 12ms\r\n", true,
         "12ms\n"},
        {"tres cifras", cabeza + "    Minimo = 100ms, Maximo = 150ms, Media = 123ms\r\n", true,
         "123ms\n"},
        {"cero", cabeza + "    Minimo = 0ms, Maximo = 0ms, Media = 0ms\r\n", true, "0ms\n"},
        {"ms sin cifras", cabeza + "    Media = ms\r\n", true, "ms\n"},
        {"solo LF", "Media = 7ms\n", true, "7ms\n"},
        {"sin fin de linea", "Media = 42ms", true, "42ms\n"},
        {"cifra de 40", "Media = " + std::string(40, '9') + "ms\r\n", true,
         std::string(36, '9') + "ms\n"},
        {"vacio", "", false, "ERROR"},
        {"corto sin ms", "x\r\n", false, "ERROR"},
        {"ultima linea solo ms", cabeza + "ms\r\n", false, "ERROR"},
        {"ms tras un fin de linea", "Media = 12\r\nms", false, "ERROR"},
        {"windows en espanol",
         "\r\nHaciendo ping a 127.0.0.1 con 32 bytes de datos:\r\n"
         "Respuesta desde 127.0.0.1: bytes=32 tiempo<1m TTL=128\r\n\r\n"
         "Estad\xa1sticas de ping para 127.0.0.1:\r\n"
         "    Paquetes: enviados = 4, recibidos = 4, perdidos = 0\r\n"
         "    (0% perdidos),\r\n"
         "Tiempos aproximados de ida y vuelta en milisegundos:\r\n"
         "    M\xa1nimo = 0ms, M\xa0ximo = 1ms, Media = 0ms\r\n",
         true, "0ms\n"},
        {"windows en ingles",
         "Ping statistics for 127.0.0.1:\r\n"
         "    Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),\r\n"
         "Approximate round trip times in milli-seconds:\r\n"
         "    Minimum = 1ms, Maximum = 3ms, Average = 2ms\r\n",
         true, "2ms\n"},
        {"windows sin respuesta",
         "Estad\xa1sticas de ping para 203.0.113.9:\r\n"
         "    Paquetes: enviados = 4, recibidos = 0, perdidos = 4\r\n"
         "    (100% perdidos),\r\n",
         false, "ERROR"},
        {"windows host desconocido",
         "La solicitud de ping no pudo encontrar el host nadie. Compruebe el nombre y "
         "vuelva a intentarlo.\r\n",
         false, "ERROR"},
    };
    for (const CasoInforme& caso : casos) {
        std::FILE* f = flujo(caso.informe);
        // Starts with other text, so that a call that wrote nothing would fail in the rows that
        // expect "ERROR" too.
        char validar[40] = "basura";
        EXPECT_EQ(juzgarinforme(f, validar), caso.responde) << caso.nombre;
        EXPECT_EQ(std::string(validar), caso.validar) << caso.nombre;
        std::fclose(f);
    }
}

// Takes the texts that juzgarinforme leaves. "ERROR", "ms" and "0ms" all give 0, so the number
// alone cannot tell a silent host from a fast one; juzgarinforme's result does. Blanks before the
// number are skipped, and a figure too large for an int is clamped.
TEST(LeerMedia, LeadingWholeNumber) {
    EXPECT_EQ(leermedia("12ms\n"), 12);
    EXPECT_EQ(leermedia("0ms\n"), 0);
    EXPECT_EQ(leermedia("ms\n"), 0);
    EXPECT_EQ(leermedia("ERROR"), 0);
    EXPECT_EQ(leermedia(" \t\n150ms\n"), 150);
    EXPECT_EQ(leermedia("-3ms"), -3);
    EXPECT_EQ(leermedia("999999999999999999999999999999999999ms\n"), INT_MAX);
}

// A header line "...Ethernet 2:" becomes "...Ethernet 2" and a line feed, which is why the adapter
// names in the scan cases below end in one. In the last two rows the colon at index 200 is left
// and the one at index 199 is replaced.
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
        // refactor writes into the text it is given, so each case works on a copy; the length does
        // not change.
        std::string texto = entrada;
        refactor(texto.data());
        EXPECT_EQ(texto, salida);
    }
}

// A labelled report line: the colon at byte 45, the value from byte 47.
std::string etiqueta(const std::string& nombre, const std::string& valor) {
    std::string l = "   " + nombre;
    // After "Puerta de enlace predeterminada" the line is 34 bytes long, so bytes 34 to 44 are
    // filled, with dots at the odd ones. A label of more than 42 bytes would get no filling and
    // push the colon out of its column.
    while (l.size() < 45) {
        l += l.size() % 2 == 1 ? '.' : ' ';
    }
    return l + ": " + valor + "\r\n";
}

std::string continuacion(const std::string& valor) {
    // Further servers have no label, and their value starts at byte 39 instead of 47.
    return std::string(39, ' ') + valor + "\r\n";
}

std::string cabecera(const std::string& tipo, const std::string& nombre) {
    // The name stands last before the colon, so that "Ethernet" and "Ethernet 2" can be told apart
    // by what follows them.
    return "Adaptador de " + tipo + " " + nombre + ":\r\n\r\n";
}

// A line without its line end, as the last line of a report may be.
std::string sinfin(const std::string& linea) {
    // Expects a line that ends in CR LF, as those of etiqueta do, and cuts these two bytes.
    return linea.substr(0, linea.size() - 2);
}

// Has to stay above the report below, which is built from it: globals of one file are initialized
// in the order of their definitions.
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

struct CasoSeccion {
    std::string nombre;
    std::string fichero;
    // What the user is shown, labels included, in the order in which the lines stand in the
    // report.
    std::string impreso;
    // The servers alone, one a line, as they go to the second stream.
    std::string dns;
};

TEST(Escanear, SectionOfOneAdapter) {
    const std::string seccion2 = "Adaptador de Ethernet X:\r\n\r\n" +
                                 etiqueta("Descripcion", "Adaptador virtual") +
                                 etiqueta("Direccion IPv4", "198.51.100.60") + netbios;
    const std::string corta = "Adaptador de Ethernet X:\r\n   IPv4 corta\r\n" +
                              etiqueta("Mascara de subred", "255.0.0.0") + netbios +
                              "Adaptador de Ethernet Y:\r\n";
    // The 149 x's fill one piece exactly, so the label starts the next piece and its colon is
    // again at byte 45. One x fewer would shift every column by one.
    const std::string larga = "Adaptador de Ethernet X:\r\n" + std::string(149, 'x') +
                              etiqueta("Direccion IPv4", "198.51.100.70") +
                              "Adaptador de Ethernet Y:\r\n";
    // Two adapters, the last line without its end: its value is then printed with one line feed
    // where the others have two.
    const std::string dos =
        "Adaptador de Ethernet A:\r\n\r\n" + etiqueta("Direccion IPv4", "198.51.100.10") +
        etiqueta("Servidores DNS", "203.0.113.1") + netbios + "\r\n" +
        "Adaptador de Ethernet B:\r\n\r\n" + sinfin(etiqueta("Direccion IPv4", "198.51.100.20"));
    // In "Cuatro" the fourth server must appear in neither output, and the address after it must
    // still be found. An empty gateway prints its label all the same, while a missing line prints
    // nothing. Names are matched with their case, so "ethernet" finds no section.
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
        // A lone line feed: the first line is a header; once that section has
        // ended, each matching line gets one pass on the line after it.
        {"\n", dos,
         "La IP es : 198.51.100.10\n\nEl primer DNS es : 203.0.113.1\n\n"
         "La IP es : 198.51.100.20\n",
         "203.0.113.1\n"},
    };
    for (const CasoSeccion& caso : casos) {
        std::FILE* f = flujo(caso.fichero);
        // A fresh pair of streams for each row, so that nothing printed for one adapter can count
        // for the next.
        std::FILE* salida = std::tmpfile();
        std::FILE* dnslog = std::tmpfile();
        escanear(f, caso.nombre.c_str(), salida, dnslog);
        EXPECT_EQ(contenido(salida), caso.impreso) << caso.nombre;
        EXPECT_EQ(contenido(dnslog), caso.dns) << caso.nombre;
        std::fclose(f);
        std::fclose(salida);
        std::fclose(dnslog);
    }
}

} // namespace

namespace {

// A report of 1 MB in lines of 10,000 bytes, every piece full of keywords, scanned
// for the name that every line holds.
TEST(Escanear, LargeReportWithLongLines) {
    const std::string trozo =
        "   Servidores DNS. . : IPv4 subred Puerta de enlace NetBIOS Adaptador ";
    std::string linea;
    // The phrase is 70 bytes long and fits 142 times, 9940 bytes; x's fill the line up to 9998,
    // and CR LF makes it 10,000. As 149 is twice 70 plus 9, each piece starts 9 bytes further into
    // the phrase, and the keywords are cut at changing places.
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
    escanear(f, "\n", salida, dnslog);
    std::string impreso = contenido(salida);
    // Without this check the size limits below would also hold for a scan that printed nothing.
    EXPECT_NE(impreso.find("El primer DNS es "), std::string::npos);
    // Every value printed or logged comes from a piece of at most 149 bytes.
    EXPECT_LT(impreso.size(), fichero.size() * 2);
    // A tighter limit than the one above, since the log gets the server values without their
    // labels.
    EXPECT_LT(contenido(dnslog).size(), fichero.size());
    std::fclose(f);
    std::fclose(salida);
    std::fclose(dnslog);
}

} // namespace
