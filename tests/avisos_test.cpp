// Unit tests of the probes' notices on standard error: each kind is said once
// in the program's run, and one kind never silences the other.
#include "avisos-posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

const char* const sinping =
    "diagred: no se ha podido ejecutar ping; compruebe que esta instalado (iputils-ping).\n";
const char* const sinsitio = "diagred: no se ha podido hacer ping a algunos hosts: el sistema no "
                             "admite mas procesos de este usuario.\n";

std::string avisos(std::initializer_list<int> errores) {
    testing::internal::CaptureStderr();
    for (int e : errores) {
        platform::avisarfallo(e);
    }
    return testing::internal::GetCapturedStderr();
}

// The notices are the run's own: the cases follow one another as in one run.
TEST(Avisos, EachKindOnceAndNeitherSilencesTheOther) {
    EXPECT_EQ(avisos({ENOENT, EACCES, ENOENT}), sinping);
    EXPECT_EQ(avisos({EAGAIN, ENOENT, EAGAIN, ENOMEM}), sinsitio);
    EXPECT_EQ(avisos({ENOENT, EAGAIN, EACCES, EMFILE}), "");
}

} // namespace
