// Unit tests of the readers behind the menu and the checks: numbers as "%i"
// reads them, words, paths, lines in pieces and the leading number of a result
// text.
#include "flujo.h"
#include "lectura.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

struct CasoNumero {
    std::string entrada;
    int resultado;
    int valor;
    std::string queda;
};

TEST(LeerNumero, ReadsAsPercentI) {
    const CasoNumero casos[] = {
        {"0\n", 1, 0, "\n"},
        {"3\n", 1, 3, "\n"},
        {"-1\n", 1, -1, "\n"},
        {"+2\n", 1, 2, "\n"},
        {"  \n\n \t 2\n", 1, 2, "\n"},
        {"0x3\n", 1, 3, "\n"},
        {"0X1f\n", 1, 31, "\n"},
        {"0xa\n", 1, 10, "\n"},
        {"0XAF\n", 1, 175, "\n"},
        {"0x9\n", 1, 9, "\n"},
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
        // The edges of int, and one past them.
        {"2147483646\n", 1, INT_MAX - 1, "\n"},
        {"2147483647\n", 1, INT_MAX, "\n"},
        {"2147483648\n", 1, INT_MAX, "\n"},
        {"2147483649\n", 1, INT_MAX, "\n"},
        {"-2147483647\n", 1, INT_MIN + 1, "\n"},
        {"-2147483648\n", 1, INT_MIN, "\n"},
        {"-2147483649\n", 1, INT_MIN, "\n"},
        {"-2147483650\n", 1, INT_MIN, "\n"},
        {"0x7fffffff\n", 1, INT_MAX, "\n"},
        {"-0x80000000\n", 1, INT_MIN, "\n"},
        {"-0x80000001\n", 1, INT_MIN, "\n"},
        {"abc\n", 0, 7, "abc\n"},
        {"- 3\n", 0, 7, " 3\n"},
        {"", EOF, 7, ""},
        {"  \n\t\n", EOF, 7, ""},
        {"-", EOF, 7, ""},
    };
    for (const CasoNumero& caso : casos) {
        std::FILE* f = flujo(caso.entrada);
        int valor = 7;
        EXPECT_EQ(leernumero(f, &valor), caso.resultado) << caso.entrada;
        EXPECT_EQ(valor, caso.valor) << caso.entrada;
        EXPECT_EQ(resto(f), caso.queda) << caso.entrada;
        std::fclose(f);
    }
}

TEST(LeerPalabra, TakesWholeWordsAndRefusesWhatDoesNotFit) {
    std::FILE* f = flujo("  uno\r\n dos  " + std::string(12, 'x') + " c\n");
    char buf[10];
    EXPECT_EQ(leerpalabra(f, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "uno");
    EXPECT_EQ(leerpalabra(f, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "dos");
    // Too long: consumed whole, never cut into two words.
    EXPECT_EQ(leerpalabra(f, buf, sizeof buf), Palabra::rechazada);
    EXPECT_STREQ(buf, "xxxxxxxxx");
    EXPECT_EQ(leerpalabra(f, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "c");
    EXPECT_EQ(leerpalabra(f, buf, sizeof buf), Palabra::fin);
    std::fclose(f);

    std::FILE* g = flujo(std::string("a\0b c", 5));
    EXPECT_EQ(leerpalabra(g, buf, sizeof buf), Palabra::rechazada);
    EXPECT_EQ(leerpalabra(g, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "c");
    std::fclose(g);

    // A word of exactly n-1 bytes fits.
    std::FILE* h = flujo("123456789\n");
    EXPECT_EQ(leerpalabra(h, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "123456789");
    EXPECT_EQ(resto(h), "\n");
    std::fclose(h);

    // Every white space of the C locale parts words; no other byte does.
    std::FILE* e = flujo("\t\v\f\r uno\vdos\ftres\rcua\x85\xa0tro");
    char palabra[20];
    for (const char* esperada : {"uno", "dos", "tres", "cua\x85\xa0tro"}) {
        EXPECT_EQ(leerpalabra(e, palabra, sizeof palabra), Palabra::leida);
        EXPECT_STREQ(palabra, esperada);
    }
    EXPECT_EQ(leerpalabra(e, palabra, sizeof palabra), Palabra::fin);
    std::fclose(e);
}

TEST(LeerLinea, ReadsPiecesAndConvertsCrLf) {
    std::FILE* f = flujo("abcdef\r\nxy\rz\nfin");
    char buf[5];
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "ef\n");
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "xy\rz");
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 1u);
    EXPECT_STREQ(buf, "\n");
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "fin");
    EXPECT_EQ(leerlinea(f, buf, sizeof buf), 0u);
    std::fclose(f);
}

TEST(LeerMedia, LeadingWholeNumber) {
    EXPECT_EQ(leermedia("12ms\n"), 12);
    EXPECT_EQ(leermedia("0ms\n"), 0);
    EXPECT_EQ(leermedia("ms\n"), 0);
    EXPECT_EQ(leermedia("ERROR"), 0);
    EXPECT_EQ(leermedia(" \t\n150ms\n"), 150);
    EXPECT_EQ(leermedia("-3ms"), -3);
    EXPECT_EQ(leermedia("999999999999999999999999999999999999ms\n"), INT_MAX);
}

struct CasoRuta {
    std::string entrada;
    Palabra resultado;
    std::string ruta;
    std::string queda;
};

TEST(LeerRuta, OneWordOrWhatStandsBetweenQuotes) {
    const std::string noventaynueve(99, 'x');
    const CasoRuta casos[] = {
        {"\nlista.txt\n", Palabra::leida, "lista.txt", "\n"},
        {"mi lista.txt\n", Palabra::leida, "mi", " lista.txt\n"},
        // Explorer's "copy as path", and a path dragged onto cmd.
        {"\"C:\\Mis datos\\lista.txt\"\r\n", Palabra::leida, "C:\\Mis datos\\lista.txt", "\r\n"},
        // A Linux file manager's drop: single quotes and a blank after them.
        {"'/home/ana/mis listas/l.txt' \n", Palabra::leida, "/home/ana/mis listas/l.txt", " \n"},
        {"\"a'b\"c\n", Palabra::leida, "a'b", "c\n"},
        {"'a\"b'\n", Palabra::leida, "a\"b", "\n"},
        {"\"\"\n", Palabra::leida, "", "\n"},
        {"\"" + noventaynueve + "\"\n", Palabra::leida, noventaynueve, "\n"},
        {"\"" + noventaynueve + "y\"\n", Palabra::rechazada, noventaynueve, "\n"},
        {std::string("\"a\0b\"\n", 6), Palabra::rechazada, "a", "\n"},
        // A quote left open on its line: its line is read, the next is not.
        {"\"mi lista.txt\n0\n", Palabra::abierta, "mi lista.txt", "\n0\n"},
        {"'sin cerrar", Palabra::abierta, "sin cerrar", ""},
        {"  \n", Palabra::fin, "", ""},
        // A quote inside a word is no quote of the path.
        {"a\"b c\"\n", Palabra::leida, "a\"b", " c\"\n"},
    };
    for (const CasoRuta& caso : casos) {
        std::FILE* f = flujo(caso.entrada);
        char buf[100];
        EXPECT_EQ(leerruta(f, buf, sizeof buf), caso.resultado) << caso.entrada;
        EXPECT_EQ(std::string(buf), caso.ruta) << caso.entrada;
        EXPECT_EQ(resto(f), caso.queda) << caso.entrada;
        std::fclose(f);
    }
}

TEST(LeerHost, CtrlZEndsTheListOnlyAsItsLastByte) {
    // The list, its words, and its text as the echo reads it.
    const std::pair<std::string, std::vector<std::string>> casos[] = {
        {"127.0.0.1\r\n\x1a", {"127.0.0.1"}},
        {"127.0.0.1 127.0.0.2\x1a", {"127.0.0.1", "127.0.0.2"}},
        {"\x1a", {}},
        {"127.0.0.1\r\x1a", {"127.0.0.1"}},
        // Anywhere else it is a byte of a word, as before.
        {"a\x1a b\n", {"a\x1a", "b"}},
        {"a\x1a\x1a", {"a\x1a"}},
        {"a\x1a\n", {"a\x1a"}},
    };
    for (const auto& [lista, palabras] : casos) {
        std::FILE* f = flujo(lista);
        std::vector<std::string> leidas;
        char buf[20];
        while (leerhost(f, buf, sizeof buf) != Palabra::fin) {
            leidas.emplace_back(buf);
        }
        EXPECT_EQ(leidas, palabras) << lista;
        std::rewind(f);
        std::string texto;
        for (int c; (c = leertexto(f)) != EOF;) {
            texto += static_cast<char>(c);
        }
        std::string esperado = lista;
        if (!esperado.empty() && esperado.back() == '\x1a') {
            esperado.pop_back();
        }
        std::size_t crlf;
        while ((crlf = esperado.find("\r\n")) != std::string::npos) {
            esperado.erase(crlf, 1);
        }
        EXPECT_EQ(texto, esperado) << lista;
        std::fclose(f);
    }
    // The console's own reader leaves it alone: a terminal never has to be
    // read ahead.
    std::FILE* g = flujo("a\x1a");
    char buf[20];
    EXPECT_EQ(leerpalabra(g, buf, sizeof buf), Palabra::leida);
    EXPECT_STREQ(buf, "a\x1a");
    std::fclose(g);
}

} // namespace
