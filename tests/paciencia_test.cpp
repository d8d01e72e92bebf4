// The patience of the probe set when the system refuses it a start: how long
// it waits with none of its own probes running, that it is spent once, and
// that the first start that succeeds makes it whole again.
#include "paciencia-posix.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Refusals with none of ours running, each asked again when the patience
// says, from `desde` on; returns when the host was given up.
double hastarendirse(platform::Paciencia* p, double desde) {
    double t = desde;
    while (p->rechazo(EAGAIN, 0, t)) {
        EXPECT_TRUE(p->esperar(0, t));
        EXPECT_GT(p->reintento(), t);
        EXPECT_LE(p->reintento() - t, 0.2 + 1e-9);
        t = p->reintento();
        EXPECT_FALSE(p->esperar(0, t));
    }
    EXPECT_FALSE(p->hay());
    return t;
}

TEST(Paciencia, SpentOnceAndWholeAgainAfterAStart) {
    platform::Paciencia p;
    // The first host is given up some 3 s after its first refusal, in
    // growing steps.
    double t = hastarendirse(&p, 100.0);
    EXPECT_GE(t - 100.0, 3.0);
    EXPECT_LT(t - 100.0, 3.3);
    // While nothing can start, the next host is given up at once.
    EXPECT_FALSE(p.rechazo(EAGAIN, 0, t + 1));
    EXPECT_FALSE(p.rechazo(ENOMEM, 0, t + 2));
    // A start succeeds: a later refusal is waited out again, as long.
    p.exito();
    double otra = hastarendirse(&p, t + 10);
    EXPECT_GE(otra - (t + 10), 3.0);
}

TEST(Paciencia, RefusalWithProbesRunningWaitsForOneToEnd) {
    platform::Paciencia p;
    EXPECT_TRUE(p.rechazo(EMFILE, 3, 5.0));
    EXPECT_TRUE(p.hay());
    EXPECT_TRUE(p.esperar(3, 50.0));
    EXPECT_FALSE(p.esperar(2, 5.0));
    // The only probe running, too.
    platform::Paciencia una;
    EXPECT_TRUE(una.rechazo(EAGAIN, 1, 5.0));
    EXPECT_TRUE(una.esperar(1, 50.0));
    EXPECT_FALSE(una.esperar(0, 5.0));
    // Also where the patience is spent: one of ours will end and give room.
    platform::Paciencia agotada;
    hastarendirse(&agotada, 0.0);
    EXPECT_TRUE(agotada.rechazo(EAGAIN, 1, 10.0));
}

TEST(Paciencia, StepsGrowToTheirMost) {
    platform::Paciencia p;
    double t = 50.0;
    const double pasos[] = {0.02, 0.04, 0.08, 0.16, 0.2, 0.2};
    for (double paso : pasos) {
        ASSERT_TRUE(p.rechazo(EAGAIN, 0, t));
        EXPECT_NEAR(p.reintento() - t, paso, 1e-9);
        t = p.reintento();
    }
}

TEST(Paciencia, EachPatienceIsWholeAfterAWaitForOurs) {
    // Two seconds of refusals with none of ours running, then one while
    // ours run: the next refusal with none running begins a patience of its
    // own, whole, not the rest of the first.
    platform::Paciencia p;
    double t = 10.0;
    while (t < 12.0) {
        ASSERT_TRUE(p.rechazo(EAGAIN, 0, t));
        t = p.reintento();
    }
    EXPECT_TRUE(p.rechazo(EAGAIN, 2, t));
    EXPECT_GE(hastarendirse(&p, t + 0.5) - (t + 0.5), 3.0);
    // At its end exactly, a patience is spent.
    platform::Paciencia q;
    EXPECT_TRUE(q.rechazo(EAGAIN, 0, 100.0));
    EXPECT_FALSE(q.rechazo(EAGAIN, 0, 103.0));
    // A start that succeeds ends the refusal.
    platform::Paciencia r;
    EXPECT_TRUE(r.rechazo(EAGAIN, 0, 1.0));
    r.exito();
    EXPECT_FALSE(r.hay());
    EXPECT_FALSE(r.esperar(0, 1.0));
}

TEST(Paciencia, RefusalThatRoomDoesNotEndGivesTheHostUp) {
    for (int error : {EACCES, ENOENT, EPERM, E2BIG}) {
        platform::Paciencia p;
        EXPECT_FALSE(p.rechazo(error, 0, 1.0)) << error;
        EXPECT_FALSE(p.rechazo(error, 4, 1.0)) << error;
        EXPECT_FALSE(p.hay()) << error;
    }
}

TEST(Paciencia, ForgottenRefusalKeepsWhatIsSpent) {
    platform::Paciencia p;
    EXPECT_TRUE(p.rechazo(EAGAIN, 0, 1.0));
    p.olvidar();
    EXPECT_FALSE(p.hay());
    EXPECT_FALSE(p.esperar(0, 1.0));
    // The refusal after it starts a patience of its own.
    EXPECT_GE(hastarendirse(&p, 2.0) - 2.0, 3.0);
}

} // namespace
