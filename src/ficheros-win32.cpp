#include "ficheros-win32.h"

#include <fcntl.h>
#include <io.h>
#include <string>

namespace platform {

HANDLE crearfichero(const wchar_t* clase, unsigned long* contador, bool heredable) {
    wchar_t carpeta[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, carpeta);
    if (n == 0 || n >= MAX_PATH) {
        SetLastError(n == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW);
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, heredable ? TRUE : FALSE};
    // CREATE_NEW never takes over another's file; a name in use is passed by.
    for (int intento = 0; intento < 1000; ++intento) {
        std::wstring nombre = std::wstring(carpeta) + L"diagred-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" + clase + L"-" +
                              std::to_wstring((*contador)++) + L".tmp";
        HANDLE h =
            CreateFileW(nombre.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return h;
        }
    }
    return INVALID_HANDLE_VALUE;
}

std::FILE* crearflujo(const wchar_t* clase, unsigned long* contador) {
    HANDLE h = crearfichero(clase, contador, false);
    if (h == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, "w+b");
    if (f == nullptr) {
        _close(fd);
    }
    return f;
}

} // namespace platform
