// Unit tests of how a text is written: UTF-16 read back as UTF-8, the UTF-8
// byte order mark, well-formed UTF-8 told from a code page's bytes, and the
// letters of UTF-8 gathered whole for the console.
#include "codificacion.h"
#include "flujo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// UTF-16 of either byte order read back as UTF-8, surrogate pairs joined and
// lone halves replaced.
TEST(LeerUtf16, EitherOrderToUtf8) {
    const std::pair<std::string, std::string> casos[] = {
        {std::string("1\0.\0", 4), "1."},
        {std::string("\xf1\0\xfa\0", 4), "\xc3\xb1\xc3\xba"},
        {std::string("\xac\x20", 2), "\xe2\x82\xac"},
        {std::string("\x3d\xd8\x00\xde", 4), "\xf0\x9f\x98\x80"},
        {std::string("\x3d\xd8"
                     "a\0",
                     4),
         "\xef\xbf\xbd"
         "a"},
        {std::string("\x00\xde"
                     "b\0",
                     4),
         "\xef\xbf\xbd"
         "b"},
        {std::string("\x3d\xd8", 2), "\xef\xbf\xbd"},
        {std::string("c\0d", 3), "c"},
        {"", ""},
        // The edges of each length of UTF-8 and of the surrogates.
        {std::string("\x7f\0\x80\0\xff\x07\0\x08\xff\xd7\0\xe0\xff\xff", 14),
         "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"},
        {std::string("\0\xd8\0\xdc\xff\xdb\xff\xdf", 8), "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
        {std::string("\0\xdc\xff\xdf", 4), "\xef\xbf\xbd\xef\xbf\xbd"},
        // A unit read ahead is read again even when it is U+0000.
        {std::string("\0\xd8\0\0", 4), std::string("\xef\xbf\xbd\0", 4)},
    };
    for (const auto& [le, texto] : casos) {
        for (bool grande : {false, true}) {
            std::string bytes = le;
            for (std::size_t i = 0; grande && i + 1 < bytes.size(); i += 2) {
                std::swap(bytes[i], bytes[i + 1]);
            }
            std::FILE* f = flujo(bytes);
            LectorUtf16 lector{f, grande};
            std::string leido;
            char u[4];
            for (long punto; (punto = lector.leer()) != EOF;) {
                leido.append(u, utf8(punto, u));
            }
            EXPECT_EQ(leido, texto) << grande;
            std::fclose(f);
        }
    }
    // The mark is read; any other start is put back.
    const std::pair<std::string, int> marcas[] = {{"\xff\xfe"
                                                   "1",
                                                   0},
                                                  {"\xfe\xff"
                                                   "1",
                                                   1},
                                                  {"\xef\xbb\xbf"
                                                   "1",
                                                   -1},
                                                  {std::string("1\0", 2), -1},
                                                  {"\xff", -1},
                                                  {"\xfe"
                                                   "1",
                                                   -1},
                                                  {"1\xff", -1},
                                                  {"\xff"
                                                   "1",
                                                   -1},
                                                  {"1\xfe", -1},
                                                  {"", -1}};
    for (const auto& [texto, orden] : marcas) {
        std::FILE* f = flujo(texto);
        bool grande = false;
        EXPECT_EQ(marcautf16(f, &grande), orden >= 0) << texto;
        EXPECT_EQ(grande, orden == 1) << texto;
        EXPECT_EQ(resto(f), orden >= 0 ? texto.substr(2) : texto) << texto;
        std::fclose(f);
    }
}

TEST(SaltarMarca, OnlyTheWholeMark) {
    const std::pair<std::string, bool> casos[] = {
        {"\xef\xbb\xbf"
         "127",
         true},
        {"\xef\xbb\xbf", true},
        {"\xef\xbb"
         "1",
         false},
        {"\xef"
         "1\xbf",
         false},
        {"1\xbb\xbf", false},
        {"12\xbf", false},
        {"\xef\xbb", false},
        {"", false},
    };
    for (const auto& [texto, marca] : casos) {
        std::FILE* f = flujo(texto);
        EXPECT_EQ(saltarmarca(f), marca) << texto;
        EXPECT_EQ(resto(f), marca ? texto.substr(3) : texto) << texto;
        std::fclose(f);
    }
}

TEST(Codificacion, Utf8OnlyWhenWellFormed) {
    const std::pair<std::string, Codificacion> casos[] = {
        {"", Codificacion::ascii},
        {"127.0.0.1\r\n", Codificacion::ascii},
        {"servidor-\xc3\xb1\x61nd\xc3\xba\r\n", Codificacion::utf8},
        {"\xef\xbb\xbf"
         "127.0.0.1\n",
         Codificacion::utf8},
        {"\xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", Codificacion::utf8},
        // The first and last lead byte of each length.
        {"\xc2\x80 \xdf\xbf", Codificacion::utf8},
        {"\xe0\xa0\x80 \xef\xbf\xbf \xed\x9f\xbf", Codificacion::utf8},
        {"\xf0\x90\x80\x80", Codificacion::utf8},
        // Code page 850 and 1252 bytes.
        {"servidor-\xa4\x61nd\xa3", Codificacion::otra},
        {"Jos\xe9", Codificacion::otra},
        {"\xef\xbb\xbf"
         "127.0.0.1 \xa4",
         Codificacion::otra},
        // Overlong forms, surrogates, beyond U+10FFFF, cut short.
        {"\xc0\xaf", Codificacion::otra},
        {"\xe0\x80\xaf", Codificacion::otra},
        {"\xed\xa0\x80", Codificacion::otra},
        {"\xf4\x90\x80\x80", Codificacion::otra},
        {"\xf5\x80\x80\x80", Codificacion::otra},
        {"\xc3", Codificacion::otra},
        {"\xe2\x82 ", Codificacion::otra},
        {"\x80", Codificacion::otra},
    };
    for (const auto& [texto, esperada] : casos) {
        std::FILE* f = flujo(texto);
        EXPECT_EQ(codificacion(f), esperada) << texto;
        // Put back at the start.
        EXPECT_EQ(resto(f), texto) << texto;
        std::fclose(f);
    }
}

// The echo's letters: each handed on whole, whatever byte ends it.
TEST(Letra, EachLetterWholeAndWhatCannotBeOneAsItCame) {
    const std::pair<std::string, std::vector<std::string>> casos[] = {
        {"\xc3\xb1", {"\xc3\xb1"}},
        {"\xe2\x82\xac\xf0\x9f\x98\x80", {"\xe2\x82\xac", "\xf0\x9f\x98\x80"}},
        // A letter cut short by another, or by ASCII, is handed on as it was.
        {"\xe2\x82\xc3\xb1", {"\xe2\x82", "\xc3\xb1"}},
        {"\xc3"
         "a",
         {"\xc3", "a"}},
        // Each lead byte at the bottom of its length, and a letter followed by
        // one continuation byte too many.
        {"\xe0\xa4\x85\xc0\x80", {"\xe0\xa4\x85", "\xc0\x80"}},
        {"\xe2\x82\xac\x80", {"\xe2\x82\xac", "\x80"}},
        // A continuation byte alone, and a lead byte that no letter has.
        {"\x80\x80", {"\x80", "\x80"}},
        {"\xff\x80\x80\x80\x80", {"\xff\x80\x80\x80", "\x80"}},
    };
    for (const auto& [bytes, dados] : casos) {
        Letra letra;
        std::vector<std::string> vistos;
        for (char b : bytes) {
            int c = static_cast<unsigned char>(b);
            if (letra.corta(c)) {
                vistos.push_back(letra.tomar());
            }
            if (letra.vacia() && c < 0x80) {
                vistos.push_back(std::string(1, b));
            } else if (letra.anadir(c)) {
                vistos.push_back(letra.tomar());
            }
        }
        EXPECT_TRUE(letra.vacia()) << bytes;
        EXPECT_EQ(vistos, dados) << bytes;
    }
}

} // namespace
