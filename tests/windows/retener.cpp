// Holds a file without sharing, as antivirus, the sync of Desktop and
// Documents and editors do for a moment: `retener.exe FILE MARK` opens FILE
// with no sharing at all, creates MARK once it holds it, and lets the file go
// when MARK is removed (or after a minute).
#include "marca.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    HANDLE h = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD fin = crearmarca(argv[2]);
    while (seguir(argv[2], fin)) {
        Sleep(10);
    }
    CloseHandle(h);
    return 0;
}
