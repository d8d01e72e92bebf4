// Unit tests of the ping report: what is read from the utility's output, the
// Spanish report written from it, and how the probe's tail reading judges it.
#include "flujo.h"
#include "informeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

std::string escrito(std::FILE* f) {
    std::string s;
    std::rewind(f);
    int c;
    while ((c = std::getc(f)) != EOF) {
        s += static_cast<char>(c);
    }
    return s;
}

// The report of one run, as written to ips.txt.
std::string informe(const char* host, const ping::Recuento& r, ping::Final final) {
    std::FILE* f = std::tmpfile();
    ping::escribirinformeping(f, host, r, final, 10);
    std::string s = escrito(f);
    std::fclose(f);
    return s;
}

// The probe's judgement of a report.
std::string juicio(const std::string& texto) {
    std::FILE* f = std::tmpfile();
    std::fwrite(texto.data(), 1, texto.size(), f);
    char validar[40];
    bool responde = ping::juzgarinforme(f, validar);
    std::fclose(f);
    return responde ? validar : "NO";
}

ping::Recuento analizar(const std::string& salida) {
    ping::Recuento r{};
    std::istringstream lineas(salida);
    std::string linea;
    while (std::getline(lineas, linea)) {
        ping::analizarlinea(linea.c_str(), &r);
    }
    return r;
}

const char* const iputils = "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
                            "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=12.6 ms\n"
                            "\n--- 127.0.0.1 ping statistics ---\n"
                            "4 packets transmitted, 4 received, 0% packet loss, time 603ms\n"
                            "rtt min/avg/max/mdev = 0.047/12.600/130.999/0.010 ms\n";

TEST(InformePing, AnsweredReportEndsWithTheTimes) {
    ping::Recuento r = analizar(iputils);
    EXPECT_TRUE(r.paquetes);
    EXPECT_EQ(r.enviados, 4);
    EXPECT_EQ(r.recibidos, 4);
    std::string texto = informe("127.0.0.1", r, ping::Final::terminado);
    EXPECT_NE(texto.find("\r\n    (0% perdidos),\r\n"), std::string::npos);
    const std::string ultima = "    Minimo = 0ms, Maximo = 130ms, Media = 12ms\r\n";
    ASSERT_GE(texto.size(), ultima.size());
    EXPECT_EQ(texto.substr(texto.size() - ultima.size()), ultima);
    EXPECT_EQ(texto.find('\n'), 1u); // CR LF line ends
    EXPECT_EQ(juicio(texto), "12ms\n");
}

TEST(InformePing, BsdFormAndPartialAnswers) {
    ping::Recuento r = analizar("3 packets transmitted, 1 packets received, 66.7% packet loss\n"
                                "round-trip min/avg/max/stddev = 1.5/2.5/3.5/0.1 ms\n");
    std::string texto = informe("::1", r, ping::Final::terminado);
    EXPECT_NE(texto.find("enviados = 3, recibidos = 1, perdidos = 2\r\n    (66% perdidos),"),
              std::string::npos);
    EXPECT_EQ(juicio(texto), "2ms\n");
}

TEST(InformePing, EveryOtherEndIsNoAnswer) {
    ping::Recuento sinrespuesta =
        analizar("PING 127.0.0.9 (127.0.0.9) 56(84) bytes of data.\n\n"
                 "4 packets transmitted, 0 received, 100% packet loss, time 3062ms\n");
    ping::Recuento sintiempos = analizar("4 packets transmitted, 2 received\n");
    ping::Recuento error = analizar("ping: nadie: Name or service not known\n");
    ping::Recuento vacio{};
    const std::string casos[] = {
        informe("127.0.0.9", sinrespuesta, ping::Final::terminado),
        informe("127.0.0.9", sintiempos, ping::Final::terminado),
        informe("nadie", error, ping::Final::terminado),
        informe("127.0.0.1", vacio, ping::Final::terminado),
        informe("127.0.0.1", vacio, ping::Final::noarranca),
        informe("127.0.0.1", analizar(iputils), ping::Final::agotado),
    };
    for (const std::string& texto : casos) {
        EXPECT_EQ(juicio(texto), "NO") << texto;
        EXPECT_EQ(texto.substr(texto.size() - 2), "\r\n") << texto;
    }
    EXPECT_NE(casos[0].find("(100% perdidos).\r\n"), std::string::npos);
    EXPECT_NE(casos[2].find("Mensaje de ping: ping: nadie: Name or service not known\r\n"),
              std::string::npos);
}

TEST(InformePing, OutputInPiecesAndOverlongLines) {
    // The same output cut at every byte gives the same reading; a line longer
    // than the buffer keeps its start and does not spill into the next one.
    std::string salida = std::string(300, 'x') + "\n" + iputils;
    for (std::size_t corte = 1; corte < salida.size(); corte += 37) {
        ping::Recuento r{};
        ping::Lineas l{};
        for (std::size_t i = 0; i < salida.size(); i += corte) {
            std::size_t n = std::min(corte, salida.size() - i);
            ping::acumular(&l, salida.data() + i, n, &r);
        }
        ping::cerrarlineas(&l, &r);
        EXPECT_EQ(r.enviados, 4) << corte;
        EXPECT_STREQ(r.media, "12") << corte;
    }
    ping::Recuento r{};
    ping::Lineas l{};
    const char sinfin[] = "4 packets transmitted, 1 received";
    ping::acumular(&l, sinfin, sizeof sinfin - 1, &r);
    EXPECT_FALSE(r.paquetes);
    ping::cerrarlineas(&l, &r);
    EXPECT_EQ(r.recibidos, 1);
}

TEST(InformePing, BoundIsNamedInTheReport) {
    ping::Recuento r{};
    std::FILE* f = std::tmpfile();
    ping::escribirinformeping(f, "127.0.0.1", r, ping::Final::agotado, 7);
    std::string texto = escrito(f);
    std::fclose(f);
    EXPECT_NE(texto.find("Ping no ha terminado en 7 segundos y se ha detenido.\r\n"),
              std::string::npos)
        << texto;
}

struct CasoInforme {
    const char* nombre;
    std::string informe;
    bool responde;
    std::string validar;
};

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
        char validar[40] = "basura";
        EXPECT_EQ(ping::juzgarinforme(f, validar), caso.responde) << caso.nombre;
        EXPECT_EQ(std::string(validar), caso.validar) << caso.nombre;
        std::fclose(f);
    }
}

// What the utility printed, through the reading of its output and the writer,
// back through the judge: each gives the verdict and figure its output holds.
struct CasoIda {
    const char* nombre;
    std::string salida;
    ping::Final final;
    std::string validar; // "NO" when the host does not answer
};

TEST(InformePing, RoundTripThroughWriterAndJudge) {
    const CasoIda casos[] = {
        {"iputils", iputils, ping::Final::terminado, "12ms\n"},
        {"BSD",
         "3 packets transmitted, 3 packets received, 0.0% packet loss\n"
         "round-trip min/avg/max/stddev = 0.1/150.7/300.2/0.1 ms\n",
         ping::Final::terminado, "150ms\n"},
        {"below one millisecond",
         "4 packets transmitted, 4 received\nrtt min/avg/max/mdev = 0.01/0.04/0.09/0.01 ms\n",
         ping::Final::terminado, "0ms\n"},
        {"some lost",
         "4 packets transmitted, 1 received, 75% packet loss\n"
         "rtt min/avg/max/mdev = 7.0/7.0/7.0/0.0 ms\n",
         ping::Final::terminado, "7ms\n"},
        {"none received", "4 packets transmitted, 0 received, 100% packet loss\n",
         ping::Final::terminado, "NO"},
        {"times without a count", "rtt min/avg/max/mdev = 1.0/2.0/3.0/0.1 ms\n",
         ping::Final::terminado, "NO"},
        {"an error", "ping: 127.0.0.300: Name or service not known\n", ping::Final::terminado,
         "NO"},
        {"nothing printed", "", ping::Final::terminado, "NO"},
        {"stopped at its bound", iputils, ping::Final::agotado, "NO"},
        {"could not start", "", ping::Final::noarranca, "NO"},
    };
    for (const CasoIda& caso : casos) {
        ping::Recuento r{};
        ping::Lineas l{};
        ping::acumular(&l, caso.salida.data(), caso.salida.size(), &r);
        ping::cerrarlineas(&l, &r);
        EXPECT_EQ(juicio(informe("127.0.0.1", r, caso.final)), caso.validar) << caso.nombre;
    }
}

} // namespace
