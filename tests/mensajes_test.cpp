// Unit tests of the program's lines on standard error: each notice of the
// probes said once in the program's run, one kind never silencing the other,
// and the working-file lines with the system's reason.
#include "mensajes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

namespace {

const char* const sinping =
    "diagred: no se ha podido ejecutar ping; compruebe que esta instalado (iputils-ping).\n";
const char* const sinsitio = "diagred: no se ha podido hacer ping a algunos hosts: el sistema no "
                             "admite mas procesos de este usuario.\n";

std::string avisos(std::initializer_list<int> errores) {
    testing::internal::CaptureStderr();
    for (int e : errores) {
        mensajes::avisarfallo(e);
    }
    return testing::internal::GetCapturedStderr();
}

// The notices are the run's own: the cases follow one another as in one run.
TEST(Avisos, EachKindOnceAndNeitherSilencesTheOther) {
    EXPECT_EQ(avisos({ENOENT, EACCES, ENOENT}), sinping);
    EXPECT_EQ(avisos({EAGAIN, ENOENT, EAGAIN, ENOMEM}), sinsitio);
    EXPECT_EQ(avisos({ENOENT, EAGAIN, EACCES, EMFILE}), "");
}

TEST(Avisos, CountAtTheEndAndStatusLine) {
    // The time with one decimal and a comma, rounded.
    const std::pair<double, std::string> casos[] = {
        {0.04, "0,0"}, {1.74, "1,7"}, {9.99, "10,0"}, {59.96, "60,0"}, {415.2, "415,2"}};
    for (const auto& [segundos, texto] : casos) {
        testing::internal::CaptureStderr();
        mensajes::recuento(12, 254, segundos);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "diagred: responden 12 de 254 hosts (" + texto + " s).\n")
            << segundos;
    }
    testing::internal::CaptureStderr();
    mensajes::interrumpido(40, 120, 2.96);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "diagred: interrumpido: responden 40 de 120 hosts sondeados (3,0 s).\n");
    EXPECT_EQ(mensajes::avance(1200, 4094, 300), "sondeados 1200 de 4094; responden 300");
}

TEST(Avisos, WorkingFileByWhatStandsUnderItsName) {
    const std::pair<int, std::string> casos[] = {
        {ELOOP, "diagred: \"ips.txt\" es un enlace simbolico; no se escribe a traves de el.\n"},
        {EISDIR, "diagred: \"ips.txt\" no es un fichero normal; no se escribe en el.\n"},
        {mensajes::noregular,
         "diagred: \"ips.txt\" no es un fichero normal; no se escribe en el.\n"},
        {ENOSPC, "diagred: no se puede escribir \"ips.txt\" en la carpeta de trabajo: no queda "
                 "espacio en el disco.\n"},
        {9999, "diagred: no se puede escribir \"ips.txt\" en la carpeta de trabajo: error 9999 "
               "del sistema.\n"},
    };
    for (const auto& [error, linea] : casos) {
        testing::internal::CaptureStderr();
        mensajes::avisartrabajo("ips.txt", error);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), linea) << error;
    }
}

} // namespace
