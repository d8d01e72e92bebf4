// Unit tests of "barrido.csv"'s rows: the fields as a spreadsheet reads them
// back, quoted where RFC 4180 says, and kept as text where a spreadsheet
// would take them for a formula.
#include "barrido.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(Barrido, RowsOfAnswersAndSilences) {
    EXPECT_STREQ(barrido::cabecera, "host;responde;ms\r\n");
    EXPECT_EQ(barrido::fila("127.0.0.1", true, 12), "127.0.0.1;si;12\r\n");
    EXPECT_EQ(barrido::fila("127.0.0.1", true, 0), "127.0.0.1;si;0\r\n");
    EXPECT_EQ(barrido::fila("::1", false, 0), "::1;no;\r\n");
}

TEST(Barrido, FieldsQuotedOnlyWhereTheyMustBe) {
    const std::pair<std::string, std::string> casos[] = {
        {"servidor", "servidor"},
        {"", ""},
        {"a;b", "\"a;b\""},
        {"\"q\"", "\"\"\"q\"\"\""},
        {"a\rb", "\"a\rb\""},
        {"a\nb", "\"a\nb\""},
        // A formula's first letter anywhere else is plain text.
        {"a=b", "a=b"},
        {"127.0.0.1-300", "127.0.0.1-300"},
        // What a spreadsheet would run is kept as text.
        {"=1+1", "\"'=1+1\""},
        {"=", "\"'=\""},
        {"-", "\"'-\""},
        {"+1", "\"'+1\""},
        {"-t", "\"'-t\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tx", "\"'\tx\""},
        {"=\"x\";1", "\"'=\"\"x\"\";1\""},
    };
    for (const auto& [texto, campo] : casos) {
        EXPECT_EQ(barrido::campo(texto.c_str()), campo) << texto;
    }
}

} // namespace
