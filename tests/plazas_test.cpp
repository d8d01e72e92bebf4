// The places of the probe set: the free ones taken and given back, the
// waiting probes in the order asked for (one asked for again goes back to its
// place), the running ones in the order their bounds pass, and the counts.
#include "plazas-posix.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::Fase;
using platform::Plaza;
using platform::Plazas;

// The orders of the waiting probes, first to last, as siguiente gives them.
std::vector<unsigned long> esperan(Plazas* p) {
    std::vector<unsigned long> vistos;
    std::vector<Plaza*> sacados;
    while (Plaza* s = p->siguiente()) {
        vistos.push_back(s->orden);
        p->poner(s, Fase::arrancando);
        sacados.push_back(s);
    }
    // Put back as they were: each goes where its order says.
    for (auto i = sacados.rbegin(); i != sacados.rend(); ++i) {
        p->poner(*i, Fase::pendiente);
    }
    return vistos;
}

// The bounds of the running probes, in the order primera and tras give them.
std::vector<double> corren(Plazas* p) {
    std::vector<double> vistos;
    for (Plaza* s = p->primera(); s != nullptr; s = p->tras(s)) {
        vistos.push_back(s->plazo);
    }
    return vistos;
}

void correr(Plazas* p, Plaza* s, double plazo) {
    s->plazo = plazo;
    p->poner(s, Fase::corriendo);
}

TEST(Plazas, FreePlacesTakenAndGivenBack) {
    Plazas p(3);
    Plaza* a = p.pedir();
    Plaza* b = p.pedir();
    Plaza* c = p.pedir();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(p.pedir(), nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(std::vector<unsigned long>({1, 2, 3}), esperan(&p));
    p.poner(b, Fase::terminado);
    p.liberar(b);
    Plaza* d = p.pedir();
    EXPECT_EQ(d, b);
    EXPECT_EQ(d->orden, 4U);
    EXPECT_EQ(d->fase, Fase::pendiente);
    EXPECT_EQ(std::vector<unsigned long>({1, 3, 4}), esperan(&p));
    EXPECT_EQ(p.pedir(), nullptr);
}

TEST(Plazas, AProbeAskedForAgainWaitsInItsOrder) {
    Plazas p(5);
    std::vector<Plaza*> s;
    for (int i = 0; i < 5; ++i) {
        s.push_back(p.pedir());
    }
    // The first three start; the second is refused, and the third's thread
    // is ended: both wait again before the two never started, in order.
    p.poner(s[0], Fase::arrancando);
    p.poner(s[1], Fase::arrancando);
    correr(&p, s[2], 10);
    EXPECT_EQ(std::vector<unsigned long>({4, 5}), esperan(&p));
    p.poner(s[2], Fase::pendiente);
    p.poner(s[1], Fase::pendiente);
    EXPECT_EQ(std::vector<unsigned long>({2, 3, 4, 5}), esperan(&p));
    EXPECT_EQ(p.siguiente(), s[1]);
    EXPECT_EQ(p.corriendo(), 0U);
}

TEST(Plazas, RunningProbesInTheOrderOfTheirBounds) {
    Plazas p(6);
    std::vector<Plaza*> s;
    for (int i = 0; i < 6; ++i) {
        s.push_back(p.pedir());
    }
    correr(&p, s[0], 10);
    correr(&p, s[1], 11);
    correr(&p, s[2], 12);
    // One whose bound passes before the last goes where its bound says.
    correr(&p, s[3], 10.5);
    correr(&p, s[4], 9);
    correr(&p, s[5], 12);
    EXPECT_EQ(std::vector<double>({9, 10, 10.5, 11, 12, 12}), corren(&p));
    EXPECT_EQ(p.corriendo(), 6U);
    // Ended from the front, the middle and the back.
    p.poner(s[4], Fase::terminado);
    p.poner(s[1], Fase::terminado);
    p.poner(s[5], Fase::terminado);
    EXPECT_EQ(std::vector<double>({10, 10.5, 12}), corren(&p));
    EXPECT_EQ(p.primera(), s[0]);
    EXPECT_EQ(p.tras(s[2]), nullptr);
    EXPECT_EQ(p.corriendo(), 3U);
    for (Plaza* x : {s[0], s[3], s[2]}) {
        p.poner(x, Fase::terminado);
    }
    EXPECT_EQ(p.primera(), nullptr);
    EXPECT_EQ(p.corriendo(), 0U);
    EXPECT_EQ(p.siguiente(), nullptr);
}

TEST(Plazas, OnLinkProbesCountedWhileStartingOrRunning) {
    Plazas p(4);
    Plaza* a = p.pedir();
    Plaza* b = p.pedir();
    Plaza* c = p.pedir();
    a->enlace = true;
    b->enlace = true;
    EXPECT_EQ(p.vecinos(), 0U);
    p.poner(a, Fase::arrancando);
    correr(&p, b, 5);
    correr(&p, c, 5);
    EXPECT_EQ(p.vecinos(), 2U);
    correr(&p, a, 6);
    EXPECT_EQ(p.vecinos(), 2U);
    p.poner(b, Fase::terminado);
    EXPECT_EQ(p.vecinos(), 1U);
    p.poner(a, Fase::pendiente);
    EXPECT_EQ(p.vecinos(), 0U);
    p.liberar(b);
    EXPECT_EQ(p.vecinos(), 0U);
    EXPECT_EQ(p.corriendo(), 1U);
}

} // namespace
