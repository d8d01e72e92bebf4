// Opens a file once, as another program may while diagred holds it:
// `abrir.exe FILE r|w|d` asks for reading, writing or deleting it, sharing
// all three, and ends with 0 when the system gives it, or with the system's
// error (32 for a sharing violation).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    DWORD acceso = argv[2][0] == 'w' ? GENERIC_WRITE : argv[2][0] == 'd' ? DELETE : GENERIC_READ;
    HANDLE h = CreateFileA(argv[1], acceso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return static_cast<int>(GetLastError());
    }
    CloseHandle(h);
    return 0;
}
