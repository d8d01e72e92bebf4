// Holds a file without sharing, as antivirus, the sync of Desktop and
// Documents and editors do for a moment: `retener.exe FILE MARK` opens FILE
// with no sharing at all, creates MARK once it holds it, and lets the file go
// when MARK is removed (or after a minute).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    HANDLE h = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return 1;
    }
    HANDLE marca = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marca != INVALID_HANDLE_VALUE) {
        CloseHandle(marca);
    }
    for (int i = 0; i < 6000 && GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES; ++i) {
        Sleep(10);
    }
    CloseHandle(h);
    return 0;
}
