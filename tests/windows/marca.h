// The handshake of the Windows test programs with their test: MARK is created
// once the program is at work, and the test removes it to end that work, which
// ends by itself after a minute all the same.
#ifndef DIAGRED_TESTS_WINDOWS_MARCA_H
#define DIAGRED_TESTS_WINDOWS_MARCA_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Says that the program is at work; the end of its minute, in GetTickCount's
// milliseconds.
inline DWORD crearmarca(const char* marca) {
    HANDLE h = CreateFileA(marca, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    return GetTickCount() + 60000;
}

// Whether the work goes on: the mark still stands, and the minute has not passed.
inline bool seguir(const char* marca, DWORD fin) {
    return GetFileAttributesA(marca) != INVALID_FILE_ATTRIBUTES &&
           static_cast<LONG>(fin - GetTickCount()) > 0;
}

#endif
