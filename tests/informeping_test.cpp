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

// The report of one run, as written to ips.txt.
std::string informe(const char* host, const ping::Recuento& r, ping::Final final) {
    return ping::informeping(host, r, final, 10);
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

// The report the writer gives for a host: its heading, then `cuerpo`.
std::string esperado(const std::string& host, const std::string& cuerpo) {
    return "\r\nHaciendo ping a " + host + ":\r\n\r\n" + cuerpo;
}

// The body of a run that counted its packets: the counts and the loss as
// written, and the line of times when it has one.
std::string cuentas(const std::string& host, const std::string& paquetes,
                    const std::string& perdidos, const std::string& tiempos = "") {
    std::string s = "Estadisticas de ping para " + host + ":\r\n    Paquetes: " + paquetes + "\r\n";
    if (tiempos.empty()) {
        return s + "    (" + perdidos + " perdidos).\r\n";
    }
    return s + "    (" + perdidos + " perdidos),\r\n" +
           "Tiempos aproximados de ida y vuelta en milisegundos:\r\n    " + tiempos + "\r\n";
}

// The body of a run that gave no statistics, with its first line when it
// printed one.
std::string sincuentas(const std::string& mensaje = "") {
    return (mensaje.empty() ? "" : "Mensaje de ping: " + mensaje + "\r\n") +
           "Ping no ha dado estadisticas.\r\n";
}

TEST(InformePing, EveryEndOfARunWrittenWholeAndJudged) {
    // Each report as a whole, and what the probe's tail reading makes of it.
    struct Caso {
        const char* nombre;
        const char* host;
        std::string salida;
        ping::Final final;
        std::string cuerpo;
        const char* juicio;
    };
    const Caso casos[] = {
        {"iputils", "127.0.0.1", iputils, ping::Final::terminado,
         cuentas("127.0.0.1", "enviados = 4, recibidos = 4, perdidos = 0", "0%",
                 "Minimo = 0ms, Maximo = 130ms, Media = 12ms"),
         "12ms\n"},
        {"BSD, partial", "::1",
         "3 packets transmitted, 1 packets received, 66.7% packet loss\n"
         "round-trip min/avg/max/stddev = 1.5/2.5/3.5/0.1 ms\n",
         ping::Final::terminado,
         cuentas("::1", "enviados = 3, recibidos = 1, perdidos = 2", "66%",
                 "Minimo = 1ms, Maximo = 3ms, Media = 2ms"),
         "2ms\n"},
        // Duplicate replies count once: never more received than sent.
        {"duplicates", "127.0.0.1",
         "4 packets transmitted, 6 received, +2 duplicates, 0% packet loss, time 3ms\n"
         "rtt min/avg/max/mdev = 0.010/0.020/0.030/0.005 ms\n",
         ping::Final::terminado,
         cuentas("127.0.0.1", "enviados = 4, recibidos = 4, perdidos = 0", "0%",
                 "Minimo = 0ms, Maximo = 0ms, Media = 0ms"),
         "0ms\n"},
        {"no answer", "127.0.0.9",
         "PING 127.0.0.9 (127.0.0.9) 56(84) bytes of data.\n\n"
         "4 packets transmitted, 0 received, 100% packet loss, time 3062ms\n",
         ping::Final::terminado,
         cuentas("127.0.0.9", "enviados = 4, recibidos = 0, perdidos = 4", "100%"), "NO"},
        {"no times", "127.0.0.9", "4 packets transmitted, 2 received\n", ping::Final::terminado,
         cuentas("127.0.0.9", "enviados = 4, recibidos = 2, perdidos = 2", "50%"), "NO"},
        {"error", "nadie", "ping: nadie: Name or service not known\n", ping::Final::terminado,
         sincuentas("ping: nadie: Name or service not known"), "NO"},
        {"a message of one letter", "nadie", "x\n", ping::Final::terminado, sincuentas("x"), "NO"},
        // The first line is the message, however short.
        {"a message of one letter and more lines", "nadie", "x\ny\n", ping::Final::terminado,
         sincuentas("x"), "NO"},
        {"one sent, one received", "127.0.0.1",
         "1 packets transmitted, 1 received\nrtt min/avg/max/mdev = 1.0/2.0/3.0/0.1 ms\n",
         ping::Final::terminado,
         cuentas("127.0.0.1", "enviados = 1, recibidos = 1, perdidos = 0", "0%",
                 "Minimo = 1ms, Maximo = 3ms, Media = 2ms"),
         "2ms\n"},
        {"nothing sent", "127.0.0.9", "0 packets transmitted, 0 received\n", ping::Final::terminado,
         cuentas("127.0.0.9", "enviados = 0, recibidos = 0, perdidos = 0", "100%"), "NO"},
        // Times without a reply are no answer.
        {"times without a reply", "127.0.0.9",
         "4 packets transmitted, 0 received\nrtt min/avg/max/mdev = 1.0/2.0/3.0/0.1 ms\n",
         ping::Final::terminado,
         cuentas("127.0.0.9", "enviados = 4, recibidos = 0, perdidos = 4", "100%"), "NO"},
        {"nothing printed", "127.0.0.1", "", ping::Final::terminado, sincuentas(), "NO"},
        {"did not start", "127.0.0.1", "", ping::Final::noarranca,
         "No se ha podido ejecutar ping.\r\n", "NO"},
        {"stopped at the bound", "127.0.0.1", iputils, ping::Final::agotado,
         "Ping no ha terminado en 10 segundos y se ha detenido.\r\n", "NO"},
    };
    for (const Caso& c : casos) {
        std::string texto = informe(c.host, analizar(c.salida), c.final);
        EXPECT_EQ(texto, esperado(c.host, c.cuerpo)) << c.nombre;
        EXPECT_EQ(juicio(texto), c.juicio) << c.nombre;
    }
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
    // CR LF ends a line as LF does; the utility's first line is its message.
    {
        ping::Recuento r{};
        ping::Lineas l{};
        const char crlf[] = "\r\nping: nadie\r\nsegunda\r\n";
        ping::acumular(&l, crlf, sizeof crlf - 1, &r);
        EXPECT_STREQ(r.mensaje, "ping: nadie");
    }
    // Exactly 255 bytes of an overlong line are kept: here the last of them
    // is the figure, when the line starts with 231 blanks and not 232.
    for (std::size_t blancos : {231u, 232u}) {
        ping::Recuento r{};
        ping::Lineas l{};
        std::string linea = std::string(blancos, ' ') + "4 packets transmitted, 7 received\n";
        ping::acumular(&l, linea.data(), linea.size(), &r);
        EXPECT_EQ(r.paquetes, blancos == 231u) << blancos;
    }
    ping::Recuento r{};
    ping::Lineas l{};
    const char sinfin[] = "4 packets transmitted, 1 received";
    ping::acumular(&l, sinfin, sizeof sinfin - 1, &r);
    EXPECT_FALSE(r.paquetes);
    ping::cerrarlineas(&l, &r);
    EXPECT_EQ(r.recibidos, 1);
    // A last line of one byte, without its line feed, is the message too.
    ping::Recuento uno{};
    ping::Lineas lu{};
    ping::acumular(&lu, "x", 1, &uno);
    ping::cerrarlineas(&lu, &uno);
    EXPECT_STREQ(uno.mensaje, "x");
}

TEST(InformePing, EmptyLinesTouchNothingBeforeTheLine) {
    // An empty line, LF or CR LF alone, is ended where it starts: what
    // stands in memory right before the line (here carriage returns) is
    // neither taken for its CR nor written over.
    struct Junto {
        char antes[8];
        ping::Lineas l;
    } j{};
    std::fill(std::begin(j.antes), std::end(j.antes), '\r');
    ping::Recuento r{};
    const char vacias[] = "\n\r\n\n4 packets transmitted, 4 received\n";
    ping::acumular(&j.l, vacias, sizeof vacias - 1, &r);
    EXPECT_EQ(std::string(j.antes, sizeof j.antes), std::string(8, '\r'));
    EXPECT_EQ(j.l.n, 0u);
    EXPECT_EQ(r.recibidos, 4);
}

TEST(InformePing, CountsAndFieldsAsTheyAreRead) {
    // What one statistics line gives: sent, received, and the whole parts of
    // min, avg and max ("-" when no round-trip line counts).
    struct Caso {
        std::string linea;
        long enviados;
        long recibidos;
        std::string tiempos;
    };
    const std::string largo(30, '7');
    const Caso casos[] = {
        {"12 packets transmitted, 10 received", 12, 10, "-"},
        {" \t 90 packets transmitted, 9 received", 90, 9, "-"},
        {"10 packets transmitted, 0 received, 100% packet loss", 10, 0, "-"},
        // At most nine digits count; ping sends no more in its bound.
        {"1234567890123 packets transmitted, 1 received", 123456789, 1, "-"},
        {"1000000000 packets transmitted, 1 received", 100000000, 1, "-"},
        {"rtt min/avg/max/mdev = 0.047/12.600/130.999/0.010 ms", 0, 0, "0/12/130"},
        {"rtt min/avg/max/mdev = 9/19/99 ms", 0, 0, "9/19/99"},
        // Each field keeps at most 23 digits.
        {"rtt min/avg/max/mdev = " + largo + ".1/1.2/2.3/0.1 ms", 0, 0,
         std::string(23, '7') + "/1/2"},
        // A field without its whole part gives no times at all.
        {"rtt min/avg/max/mdev = .047/12.600/130.999/0.010 ms", 0, 0, "-"},
        {"rtt min/avg/max/mdev = 1.0/.6/130.999/0.010 ms", 0, 0, "-"},
    };
    for (const Caso& c : casos) {
        ping::Recuento r = analizar(c.linea + "\n");
        EXPECT_EQ(r.enviados, c.enviados) << c.linea;
        EXPECT_EQ(r.recibidos, c.recibidos) << c.linea;
        EXPECT_EQ(r.tiempos ? std::string(r.minimo) + "/" + r.media + "/" + r.maximo : "-",
                  c.tiempos)
            << c.linea;
    }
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
        {"solo la cifra", "42ms", true, "42ms\n"},
        {"solo ms", "ms", true, "ms\n"},
        // Reports longer than what is read of their end: one without its line
        // feed, one that ends in a CR.
        {"largo sin fin de linea", cabeza + "    Minimo = 0ms, Maximo = 9ms, Media = 5ms", true,
         "5ms\n"},
        {"largo acabado en cr", cabeza + "    Minimo = 0ms, Maximo = 9ms, Media = 5ms\r", true,
         "5ms\n"},
        // A lone CR is a character of the tail like any other.
        {"cr suelto", "Media = 12\rms", true, "ms\n"},
        {"ms al principio de la cola", "Media = 12ms1234", true, "12ms\n"},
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

// Fills the stack below its caller with `letra`, as an earlier call may
// have left it.
[[gnu::noinline]] void pintarpila(char letra) {
    volatile char pila[16384];
    for (std::size_t i = 0; i < sizeof pila; ++i) {
        pila[i] = letra;
    }
}

TEST(JuzgarInforme, TailCutRightAfterTheM) {
    // A report cut between the "m" and the "s" of its last "ms": no time is
    // read past the tail's end, whatever the memory there holds (here the
    // "s" it lacks, left on the stack right before the judgement).
    for (const char* texto : {"Media = 12m", "m"}) {
        std::FILE* f = flujo(texto);
        char validar[40] = "basura";
        pintarpila('s');
        EXPECT_FALSE(ping::juzgarinforme(f, validar)) << texto;
        EXPECT_STREQ(validar, "ERROR") << texto;
        std::fclose(f);
    }
}

TEST(JuzgarInforme, ReportThatCannotBeReadBackIsNoAnswer) {
    // A stream that cannot be searched, as a report that cannot be read is.
    std::FILE* f = popen("printf 'Media = 5ms\\r\\n'", "r");
    ASSERT_NE(f, nullptr);
    char validar[40] = "basura";
    EXPECT_FALSE(ping::juzgarinforme(f, validar));
    EXPECT_STREQ(validar, "ERROR");
    pclose(f);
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
