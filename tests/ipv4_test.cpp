// The one reader of a dotted IPv4 address: what it takes, what it refuses,
// and that a refusal leaves the text and the address as they were.
#include "ipv4.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

// The four bytes with a guard after them: the reader writes four, no more.
struct Direccion {
    std::uint8_t b[4] = {9, 9, 9, 9};
    std::uint8_t guarda = 0xAA;
};

TEST(Ipv4, AddressesAndWhatFollowsThem) {
    struct Caso {
        const char* texto;
        bool ceros;
        std::uint8_t b[4];
        std::size_t leido; // characters taken
    };
    const Caso casos[] = {
        {"0.0.0.0", false, {0, 0, 0, 0}, 7},
        {"255.255.255.255", false, {255, 255, 255, 255}, 15},
        {"198.51.100.7/24", false, {198, 51, 100, 7}, 12},
        {"203.0.113.9-20", false, {203, 0, 113, 9}, 11},
        {"010.1.1.1", true, {10, 1, 1, 1}, 9},
    };
    for (const Caso& c : casos) {
        Direccion d;
        const char* p = c.texto;
        ASSERT_TRUE(ipv4::leer(&p, d.b, c.ceros)) << c.texto;
        EXPECT_EQ(std::string(d.b, d.b + 4), std::string(c.b, c.b + 4)) << c.texto;
        EXPECT_EQ(static_cast<std::size_t>(p - c.texto), c.leido) << c.texto;
        EXPECT_EQ(d.guarda, 0xAA) << c.texto;
    }
}

TEST(Ipv4, RefusedLeavesTextAndAddressAsTheyWere) {
    const char* malas[] = {"",          "1.2.3",   "1.2.3.",  "1..2.3",   "1.2.3.4444", "256.1.1.1",
                           "1.2.3.256", "a.b.c.d", "1,2,3,4", ".1.2.3.4", "010.1.1.1",  "1.2.3.04"};
    for (const char* t : malas) {
        Direccion d;
        const char* p = t;
        EXPECT_FALSE(ipv4::leer(&p, d.b, false)) << t;
        EXPECT_EQ(p, t) << t;
        EXPECT_EQ(std::string(d.b, d.b + 4), std::string(4, '\x09')) << t;
        EXPECT_EQ(d.guarda, 0xAA) << t;
    }
}

} // namespace
