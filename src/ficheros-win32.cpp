#include "ficheros-win32.h"

#include <fcntl.h>
#include <io.h>
#include <string>

namespace platform {

namespace {

// Tries to open or remove within about two seconds, in steps of 50 ms.
constexpr int intentos = 40;
constexpr DWORD paso = 50;

// Whether the error may pass once another program lets the file go; a hidden
// or read-only file is made normal on the way.
bool esperable(const wchar_t* nombre, DWORD error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return true;
    }
    if (error != ERROR_ACCESS_DENIED) {
        return false;
    }
    DWORD atributos = GetFileAttributesW(nombre);
    if (atributos == INVALID_FILE_ATTRIBUTES || (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return atributos == INVALID_FILE_ATTRIBUTES;
    }
    const DWORD estorbos = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    if ((atributos & estorbos) != 0) {
        DWORD resto = atributos & ~estorbos;
        SetFileAttributesW(nombre, resto != 0 ? resto : FILE_ATTRIBUTE_NORMAL);
    }
    return true;
}

// A stream over h, which it then owns; null, with h closed, when it cannot be
// made.
std::FILE* flujo(HANDLE h, int modo, const char* tipo) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), modo | _O_BINARY);
    if (fd < 0) {
        DWORD error = GetLastError();
        CloseHandle(h);
        SetLastError(error);
        return nullptr;
    }
    std::FILE* f = _fdopen(fd, tipo);
    if (f == nullptr) {
        _close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return f;
}

} // namespace

HANDLE abrirtrabajo(const wchar_t* nombre, DWORD acceso, DWORD compartir, DWORD disposicion,
                    bool heredable) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, heredable ? TRUE : FALSE};
    for (int i = 0;; ++i) {
        HANDLE h = CreateFileW(nombre, acceso, compartir, &sa, disposicion, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        DWORD error = GetLastError();
        if (h != INVALID_HANDLE_VALUE || i + 1 >= intentos || !esperable(nombre, error)) {
            SetLastError(error);
            return h;
        }
        Sleep(paso);
    }
}

bool borrartrabajo(const wchar_t* nombre) {
    for (int i = 0;; ++i) {
        if (DeleteFileW(nombre)) {
            return true;
        }
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return true;
        }
        if (i + 1 >= intentos || !esperable(nombre, error)) {
            SetLastError(error);
            return false;
        }
        Sleep(paso);
    }
}

std::FILE* leerdesde(HANDLE h) {
    HANDLE copia = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copia, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    if (SetFilePointer(copia, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        DWORD error = GetLastError();
        CloseHandle(copia);
        SetLastError(error);
        return nullptr;
    }
    return flujo(copia, _O_RDONLY, "rb");
}

void avisartrabajo(const char* nombre, DWORD error) {
    std::fprintf(stderr,
                 "diagred: no se puede escribir \"%s\" en la carpeta de trabajo (error %lu del "
                 "sistema).\n",
                 nombre, static_cast<unsigned long>(error));
}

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
    return h == INVALID_HANDLE_VALUE ? nullptr : flujo(h, _O_RDWR, "w+b");
}

} // namespace platform
