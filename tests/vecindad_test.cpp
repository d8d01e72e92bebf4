#include "vecindad.h"

#include <gtest/gtest.h>

namespace {

using vecindad::Alcance;
using vecindad::Ruta;

// A machine on 198.51.100.0/24, whose upper half and everything else are
// behind a gateway, as is 203.0.113.0/24 beyond its own /28 of that network;
// a blackhole, and its own addresses in the local table.
const std::vector<Ruta> rutas = {
    {{0, 0, 0, 0}, 0, Alcance::lejos},         {{198, 51, 100, 0}, 24, Alcance::enlace},
    {{198, 51, 100, 128}, 25, Alcance::lejos}, {{203, 0, 113, 0}, 24, Alcance::lejos},
    {{203, 0, 113, 16}, 28, Alcance::enlace},  {{203, 0, 113, 64}, 26, Alcance::lejos},
    {{127, 0, 0, 0}, 8, Alcance::local},       {{198, 51, 100, 7}, 32, Alcance::local},
};

TEST(Vecindad, EachHostIsWhatItsMostSpecificRouteMakesIt) {
    struct Caso {
        const char* host;
        Alcance alcance;
    };
    const Caso casos[] = {
        {"198.51.100.1", Alcance::enlace},
        {"198.51.100.255", Alcance::lejos},
        {"198.51.101.1", Alcance::lejos},
        {"203.0.113.1", Alcance::lejos},
        {"203.0.113.16", Alcance::enlace},
        {"203.0.113.31", Alcance::enlace},
        {"203.0.113.32", Alcance::lejos},
        {"203.0.113.70", Alcance::lejos},
        {"127.0.0.1", Alcance::local},
        {"127.255.0.9", Alcance::local},
        {"198.51.100.7", Alcance::local},
        {"::1", Alcance::local},
        // Half of the /24 is behind a gateway: the last bit of a prefix
        // counts too.
        {"198.51.100.127", Alcance::enlace},
        {"198.51.100.128", Alcance::lejos},
        // Anything but a dotted IPv4 address is taken as on-link, even where
        // what it looks like would be this machine's.
        {"2001:db8::1", Alcance::enlace},
        {"ejemplo.test", Alcance::enlace},
        {"127.0.0", Alcance::enlace},
        {"127.0.0.", Alcance::enlace},
        {"127..0.1", Alcance::enlace},
        {"127.0.0.1.", Alcance::enlace},
        {"127.0.0.1.2", Alcance::enlace},
        {"127.0.0.256", Alcance::enlace},
        {"127.0.0.0001", Alcance::enlace},
        {"127.0.0.1x", Alcance::enlace},
        {"127.0x.0.1", Alcance::enlace},
        {"", Alcance::enlace},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(vecindad::alcance(rutas, c.host), c.alcance) << c.host;
    }
}

TEST(Vecindad, OfRoutesEquallySpecificTheFirstHolds) {
    // The kernel lists routes to one network in the order of their metric:
    // the first is the one it uses.
    const std::vector<Ruta> dos = {{{203, 0, 113, 0}, 24, Alcance::enlace},
                                   {{203, 0, 113, 0}, 24, Alcance::lejos}};
    EXPECT_EQ(vecindad::alcance(dos, "203.0.113.9"), Alcance::enlace);
    const std::vector<Ruta> al_reves = {dos[1], dos[0]};
    EXPECT_EQ(vecindad::alcance(al_reves, "203.0.113.9"), Alcance::lejos);
}

TEST(Vecindad, WithoutRoutesEveryHostIsOnLinkButLoopback) {
    const std::vector<Ruta> ninguna;
    EXPECT_EQ(vecindad::alcance(ninguna, "203.0.113.9"), Alcance::enlace);
    EXPECT_EQ(vecindad::alcance(ninguna, "127.0.0.1"), Alcance::enlace);
    EXPECT_EQ(vecindad::alcance(ninguna, "::1"), Alcance::local);
}

TEST(Vecindad, OnLinkProbesAreHalfTheTableBound) {
    EXPECT_EQ(vecindad::maxenlace(1024), 512u);
    EXPECT_EQ(vecindad::maxenlace(262144), 131072u);
    EXPECT_EQ(vecindad::maxenlace(3), 1u);
    EXPECT_EQ(vecindad::maxenlace(1), 1u);
    EXPECT_EQ(vecindad::maxenlace(0), 1u);
}

} // namespace
