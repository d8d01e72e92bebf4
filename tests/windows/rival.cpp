// Another program that rewrites a report under the same lock as diagred, as
// fast as it can: `rival.exe FILE MARK` creates MARK once it runs, and until
// MARK is removed (or for a minute) holds FILE's lock, writes over FILE a
// report of a host that did not answer, and lets the lock go.
#include "marca.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    static const char informe[] = "\r\nHaciendo ping a 127.0.0.1 con 32 bytes de datos:\r\n"
                                  "Tiempo de espera agotado para esta solicitud.\r\n\r\n"
                                  "    Paquetes: enviados = 4, recibidos = 0, perdidos = 4\r\n"
                                  "    (100% perdidos),\r\n";
    DWORD fin = crearmarca(argv[2]);
    while (seguir(argv[2], fin)) {
        HANDLE h = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            Sleep(1);
            continue;
        }
        // The byte diagred locks, far beyond any report's end.
        OVERLAPPED lejos{};
        lejos.OffsetHigh = 0x40000000;
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lejos)) {
            DWORD escrito = 0;
            SetFilePointer(h, 0, nullptr, FILE_BEGIN);
            WriteFile(h, informe, sizeof informe - 1, &escrito, nullptr);
            SetEndOfFile(h);
            UnlockFileEx(h, 0, 1, 0, &lejos);
        }
        CloseHandle(h);
    }
    return 0;
}
