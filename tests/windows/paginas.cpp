// The console's text in the code pages a console may have, checked where the
// console itself cannot be set to them: `paginas.exe` prints each case that
// fails and ends with status 1 if any did.
#include "consola-win32.h"

#include <cstdio>
#include <string>
#include <windows.h>

namespace {

struct Caso {
    unsigned pagina;
    const wchar_t* texto;
    const char* esperado; // nullptr: the text must come back whole from the page
};

bool vuelve(unsigned pagina, const std::wstring& texto, const std::string& bytes) {
    int n =
        MultiByteToWideChar(pagina, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(pagina, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    }
    return !bytes.empty() && w == texto;
}

} // namespace

int main() {
    const Caso casos[] = {
        // UTF-8 (a console after chcp 65001) takes no flag but its own:
        // Windows refuses the one against look-alikes, and nothing is lost.
        {65001, L"servidor-\u00f1and\u00fa-\u0155-\u20ac",
         "servidor-\xc3\xb1"
         "and\xc3\xba-\xc5\x95-\xe2\x82\xac"},
        // UTF-7 refuses it under this layer too.
        {65000, L"servidor-\u00f1and\u00fa-\u0155-\u20ac", nullptr},
        // A one-letter word, refused the flag as a longer one is.
        {65000, L"\u00f1", nullptr},
        // A page that lacks a letter shows "?", not the letter it looks like.
        {850, L"servidor-\u00f1and\u00fa",
         "servidor-\xa4"
         "and\xa3"},
        {850, L"servidor-\u0155\u0101", "servidor-??"},
        // A one-letter word, which converts to one byte.
        {850, L"\u0101", "?"},
        {437, L"\u20acuro", "?uro"},
        {1252, L"\u20ac-\u0155", "\x80-?"},
        {1252, L"", ""},
    };
    int fallos = 0;
    for (const Caso& c : casos) {
        std::wstring texto = c.texto;
        // Each conversion begins with the error that an earlier page's
        // refusal of the flag leaves, as on a console after chcp 65001.
        SetLastError(ERROR_INVALID_FLAGS);
        std::string dado =
            platform::mostrarenpagina(c.pagina, texto.data(), static_cast<int>(texto.size()));
        bool bien = c.esperado != nullptr ? dado == c.esperado : vuelve(c.pagina, texto, dado);
        if (!bien) {
            ++fallos;
            std::printf("pagina %u: %zu bytes:", c.pagina, dado.size());
            for (unsigned char b : dado) {
                std::printf(" %02x", b);
            }
            std::printf("\n");
        }
    }
    // The console's input page and UTF-8, both ways, for one letter and for
    // none: nothing added, nothing lost.
    const char* palabras[] = {"a", "ab", ""};
    for (const char* p : palabras) {
        std::wstring w(p, p + std::char_traits<char>::length(p));
        if (platform::ancho(p) != w || platform::desdeutf8(p) != w ||
            platform::estrecho(w.c_str()) != p) {
            ++fallos;
            std::printf("\"%s\": no vuelve igual\n", p);
        }
    }
    return fallos == 0 ? 0 : 1;
}
