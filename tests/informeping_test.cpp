// Unit tests of the ping report: what is read from the utility's output, the
// Spanish report written from it, and how the probe's tail reading judges it.
#include "funciones.h"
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
std::string informe(const char* host, const platform::Recuento& r, platform::Final final) {
    std::FILE* f = std::tmpfile();
    platform::escribirinformeping(f, host, r, final, 10);
    std::string s = escrito(f);
    std::fclose(f);
    return s;
}

// The probe's judgement of a report.
std::string juicio(const std::string& texto) {
    std::FILE* f = std::tmpfile();
    std::fwrite(texto.data(), 1, texto.size(), f);
    char validar[40];
    bool responde = juzgarinforme(f, validar);
    std::fclose(f);
    return responde ? validar : "NO";
}

platform::Recuento analizar(const std::string& salida) {
    platform::Recuento r{};
    std::istringstream lineas(salida);
    std::string linea;
    while (std::getline(lineas, linea)) {
        platform::analizarlinea(linea.c_str(), &r);
    }
    return r;
}

const char* const iputils = "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
                            "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=12.6 ms\n"
                            "\n--- 127.0.0.1 ping statistics ---\n"
                            "4 packets transmitted, 4 received, 0% packet loss, time 603ms\n"
                            "rtt min/avg/max/mdev = 0.047/12.600/130.999/0.010 ms\n";

TEST(InformePing, AnsweredReportEndsWithTheTimes) {
    platform::Recuento r = analizar(iputils);
    EXPECT_TRUE(r.paquetes);
    EXPECT_EQ(r.enviados, 4);
    EXPECT_EQ(r.recibidos, 4);
    std::string texto = informe("127.0.0.1", r, platform::Final::terminado);
    EXPECT_NE(texto.find("\r\n    (0% perdidos),\r\n"), std::string::npos);
    const std::string ultima = "    Minimo = 0ms, Maximo = 130ms, Media = 12ms\r\n";
    ASSERT_GE(texto.size(), ultima.size());
    EXPECT_EQ(texto.substr(texto.size() - ultima.size()), ultima);
    EXPECT_EQ(texto.find('\n'), 1u); // CR LF line ends
    EXPECT_EQ(juicio(texto), "12ms\n");
}

TEST(InformePing, BsdFormAndPartialAnswers) {
    platform::Recuento r = analizar("3 packets transmitted, 1 packets received, 66.7% packet loss\n"
                                    "round-trip min/avg/max/stddev = 1.5/2.5/3.5/0.1 ms\n");
    std::string texto = informe("::1", r, platform::Final::terminado);
    EXPECT_NE(texto.find("enviados = 3, recibidos = 1, perdidos = 2\r\n    (66% perdidos),"),
              std::string::npos);
    EXPECT_EQ(juicio(texto), "2ms\n");
}

TEST(InformePing, EveryOtherEndIsNoAnswer) {
    platform::Recuento sinrespuesta =
        analizar("PING 127.0.0.9 (127.0.0.9) 56(84) bytes of data.\n\n"
                 "4 packets transmitted, 0 received, 100% packet loss, time 3062ms\n");
    platform::Recuento sintiempos = analizar("4 packets transmitted, 2 received\n");
    platform::Recuento error = analizar("ping: nadie: Name or service not known\n");
    platform::Recuento vacio{};
    const std::string casos[] = {
        informe("127.0.0.9", sinrespuesta, platform::Final::terminado),
        informe("127.0.0.9", sintiempos, platform::Final::terminado),
        informe("nadie", error, platform::Final::terminado),
        informe("127.0.0.1", vacio, platform::Final::terminado),
        informe("127.0.0.1", vacio, platform::Final::noarranca),
        informe("127.0.0.1", analizar(iputils), platform::Final::agotado),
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
        platform::Recuento r{};
        platform::Lineas l{};
        for (std::size_t i = 0; i < salida.size(); i += corte) {
            std::size_t n = std::min(corte, salida.size() - i);
            platform::acumular(&l, salida.data() + i, n, &r);
        }
        platform::terminar(&l, &r);
        EXPECT_EQ(r.enviados, 4) << corte;
        EXPECT_STREQ(r.media, "12") << corte;
    }
    platform::Recuento r{};
    platform::Lineas l{};
    const char sinfin[] = "4 packets transmitted, 1 received";
    platform::acumular(&l, sinfin, sizeof sinfin - 1, &r);
    EXPECT_FALSE(r.paquetes);
    platform::terminar(&l, &r);
    EXPECT_EQ(r.recibidos, 1);
}

TEST(InformePing, BoundIsNamedInTheReport) {
    platform::Recuento r{};
    std::FILE* f = std::tmpfile();
    platform::escribirinformeping(f, "127.0.0.1", r, platform::Final::agotado, 7);
    std::string texto = escrito(f);
    std::fclose(f);
    EXPECT_NE(texto.find("Ping no ha terminado en 7 segundos y se ha detenido.\r\n"),
              std::string::npos)
        << texto;
}

} // namespace
