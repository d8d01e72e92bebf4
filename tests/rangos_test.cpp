// Unit tests of the range words of a host list: which words are ranges, and
// the addresses each gives, in order.
#include "rangos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every address of a range word, or its form when it is no range.
std::vector<std::string> direcciones(const char* palabra, rangos::Forma* forma) {
    rangos::Rango r;
    *forma = rangos::leerrango(palabra, &r);
    std::vector<std::string> dadas;
    char texto[rangos::largodireccion];
    // The form is tested before siguiente is called, so r is not used when the word was no range.
    // Each address is copied out before the buffer is written again.
    while (*forma == rangos::Forma::rango && rangos::siguiente(&r, texto)) {
        dadas.emplace_back(texto);
    }
    return dadas;
}

struct CasoRango {
    const char* palabra;
    std::size_t cuantas;
    const char* primera;
    const char* ultima;
};

TEST(LeerRango, AddressesOfEachRange) {
    const CasoRango casos[] = {
        {"127.0.0.0/24", 254, "127.0.0.1", "127.0.0.254"},
        {"127.0.0.77/24", 254, "127.0.0.1", "127.0.0.254"}, // host bits ignored
        {"127.0.0.4/30", 2, "127.0.0.5", "127.0.0.6"},
        {"127.0.0.5/31", 2, "127.0.0.4", "127.0.0.5"},
        {"127.0.0.9/32", 1, "127.0.0.9", "127.0.0.9"},
        {"127.0.0.0/22", 1022, "127.0.0.1", "127.0.3.254"},
        {"127.1.2.3/16", 65534, "127.1.0.1", "127.1.255.254"},
        {"127.0.0.1-3", 3, "127.0.0.1", "127.0.0.3"},
        {"127.0.0.7-7", 1, "127.0.0.7", "127.0.0.7"},
        {"127.0.0.0-255", 256, "127.0.0.0", "127.0.0.255"},
        {"255.255.255.255/32", 1, "255.255.255.255", "255.255.255.255"},
        {"255.255.255.254/31", 2, "255.255.255.254", "255.255.255.255"},
        {"0.0.0.0/30", 2, "0.0.0.1", "0.0.0.2"},
    };
    for (const CasoRango& c : casos) {
        rangos::Forma forma;
        std::vector<std::string> dadas = direcciones(c.palabra, &forma);
        ASSERT_EQ(forma, rangos::Forma::rango) << c.palabra;
        // Stops the test on a wrong count, since front and back on an empty vector are undefined.
        ASSERT_EQ(dadas.size(), c.cuantas) << c.palabra;
        EXPECT_EQ(dadas.front(), c.primera) << c.palabra;
        EXPECT_EQ(dadas.back(), c.ultima) << c.palabra;
        // One after another, each once.
        for (std::size_t i = 1; i < dadas.size(); ++i) {
            EXPECT_NE(dadas[i - 1], dadas[i]) << c.palabra;
        }
    }
}

TEST(LeerRango, WordsThatAreNoRange) {
    // Near misses, each breaking one or more rules: a number out of bounds, a last number below
    // the first, leading zeros, signs, blanks, a wrong count of figures, trailing text, or an
    // address that is not IPv4.
    const char* const hosts[] = {
        "127.0.0.1",
        "127.0.0.1-",
        "127.0.0.1-300",
        // The top of x-y, and what may follow its last number.
        "127.0.0.1-256",
        "127.0.0.0-",
        "127.0.0.0-x",
        "127.0.0.1-2x",
        "127.0.0.1-2.",
        "127.0.0.00-5",
        "127.0.0.09-10",
        "127.0.0.1-09",
        "127.0.0.0/33",
        "127.0.0.5-4",
        "127.0.0.0/",
        "127.0.0.0/24/",
        "127.0.0.0/24x",
        "127.0.0/24",
        "127.0.0.0.0/24",
        "127.0.0.256/24",
        "127.0.0.01/24",
        "127.0.0.0/024",
        "127.0.0.0/-1",
        "127.0.0.1--3",
        "::1/128",
        "fe80::1-2",
        "host/24",
        "/24",
        "127.0.0.1- 3",
        "+127.0.0.0/24",
        "127.0.0.0/+24",
        "",
    };
    for (const char* h : hosts) {
        rangos::Forma forma;
        EXPECT_TRUE(direcciones(h, &forma).empty()) << h;
        EXPECT_EQ(forma, rangos::Forma::host) << h;
    }
}

TEST(LeerRango, HowManyAreStillToCome) {
    // A zeroed Rango is a valid, exhausted one.
    EXPECT_EQ(rangos::cuantas(rangos::Rango{}), 0u);
    const std::pair<const char*, std::uint64_t> casos[] = {
        {"127.0.0.9/32", 1}, {"127.0.0.0-255", 256}, {"127.1.2.3/16", 65534}};
    for (const auto& [palabra, cuantas] : casos) {
        rangos::Rango r;
        ASSERT_EQ(rangos::leerrango(palabra, &r), rangos::Forma::rango) << palabra;
        EXPECT_EQ(rangos::cuantas(r), cuantas) << palabra;
        char texto[rangos::largodireccion];
        rangos::siguiente(&r, texto);
        // Taking one address lowers the count by exactly one, down to 0 for the /32. Every count
        // in the table is at least 1, so the unsigned subtraction cannot wrap.
        EXPECT_EQ(rangos::cuantas(r), cuantas - 1) << palabra;
    }
}

TEST(LeerRango, WordsWrittenAsRanges) {
    // Only digits, dots, "-" and "/", with a "-" or a "/" among them.
    const std::pair<const char*, bool> casos[] = {
        {"127.0.0.20-10", true},
        {"127.0.0.9-1", true},
        {"127.0.0.0/33", true},
        {"0/0", true},
        {"-", true},
        {"127.0.0.1", false},
        {"127.0.0.1a-2", false},
        {"a/b", false},
        {"127.0.0.1:-2", false},
        {"", false},
    };
    for (const auto& [palabra, escrita] : casos) {
        EXPECT_EQ(rangos::escritacomorango(palabra), escrita) << palabra;
    }
}

TEST(LeerRango, WiderThanASlash16IsNotExpanded) {
    // /15 is the first prefix past the limit, with 131072 addresses; the /16 in the table above is
    // still expanded. These words get a form of their own, distinct from a host, and yield no
    // address.
    for (const char* h : {"10.0.0.0/15", "10.0.0.0/8", "0.0.0.0/0", "127.0.0.1/1"}) {
        rangos::Forma forma;
        EXPECT_TRUE(direcciones(h, &forma).empty()) << h;
        EXPECT_EQ(forma, rangos::Forma::ancho) << h;
    }
}

} // namespace
