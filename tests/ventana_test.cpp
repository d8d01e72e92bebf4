// Unit tests of what the window's sizing reads from /proc.
#include "ventana-posix.h"

#include <gtest/gtest.h>

namespace {

TEST(CampoProc, TheNumberAfterItsKey) {
    const char meminfo[] = "MemTotal:       24568044 kB\n"
                           "MemFree:        22100312 kB\n"
                           "MemAvailable:\t 23056140 kB\n";
    EXPECT_EQ(platform::campoproc(meminfo, "MemAvailable:"), 23056140);
    EXPECT_EQ(platform::campoproc(meminfo, "MemTotal:"), 24568044);
    // The first number of a field that holds several: the real ID.
    const char status[] = "Name:\tsh\nUmask:\t0022\nUid:\t1000\t0\t0\t0\nThreads:\t3\n";
    EXPECT_EQ(platform::campoproc(status, "\nUid:"), 1000);
    EXPECT_EQ(platform::campoproc(status, "\nThreads:"), 3);
    // Missing, or no figure where the number should be.
    EXPECT_EQ(platform::campoproc(status, "\nGid:"), -1);
    EXPECT_EQ(platform::campoproc("Uid:\t-5\n", "Uid:"), -1);
    EXPECT_EQ(platform::campoproc("Uid:\n1000\n", "Uid:"), -1);
    EXPECT_EQ(platform::campoproc("Uid:  x 7\n", "Uid:"), -1);
    EXPECT_EQ(platform::campoproc("Uid:0\n", "Uid:"), 0);
}

} // namespace
