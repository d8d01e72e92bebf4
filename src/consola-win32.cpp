// The console's code pages on Windows, both ways: what is typed there reaches
// the Windows API as UTF-16, and a list's letters reach the console in its
// output code page, never as a look-alike (MultiByteToWideChar,
// WideCharToMultiByte).
#include "consola-win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

namespace {

// The console's input code page; the OEM one when there is no console.
UINT pagina() {
    UINT p = GetConsoleCP();
    return p != 0 ? p : CP_OEMCP;
}

// A text of the given code page in UTF-16; empty when it cannot be converted.
std::wstring desde(UINT pagina, const char* texto) {
    int n = MultiByteToWideChar(pagina, 0, texto, -1, nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(pagina, 0, texto, -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

} // namespace

std::wstring ancho(const char* texto) {
    return desde(pagina(), texto);
}

std::string estrecho(const wchar_t* texto) {
    int n = WideCharToMultiByte(pagina(), 0, texto, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) {
        return std::string();
    }
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(pagina(), 0, texto, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n - 1));
    return s;
}

unsigned paginasalida() {
    UINT p = GetConsoleOutputCP();
    return p != 0 ? p : CP_OEMCP;
}

std::wstring desdeutf8(const char* texto) {
    return desde(CP_UTF8, texto);
}

std::string mostrar(const wchar_t* texto, int n) {
    return mostrarenpagina(paginasalida(), texto, n);
}

std::string mostrarenpagina(unsigned p, const wchar_t* texto, int n) {
    // UTF-8, UTF-7 and a few others take no flags (WideCharToMultiByte's
    // documentation): for them the plain conversion, which loses nothing.
    DWORD banderas = WC_NO_BEST_FIT_CHARS;
    int m = n > 0 ? WideCharToMultiByte(p, banderas, texto, n, nullptr, 0, nullptr, nullptr) : 0;
    if (m <= 0 && n > 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        banderas = 0;
        m = WideCharToMultiByte(p, banderas, texto, n, nullptr, 0, nullptr, nullptr);
    }
    if (m <= 0) {
        return std::string();
    }
    std::string s(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(p, banderas, texto, n, s.data(), m, nullptr, nullptr);
    return s;
}

} // namespace platform
