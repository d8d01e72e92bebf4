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
// made. `modo` holds the access and the text or binary mode.
std::FILE* flujo(HANDLE h, int modo, const char* tipo) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), modo);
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

// Whether what was opened is a regular file: no reparse point (a symbolic
// link, a junction), no folder, no device. GetFileType and
// GetFileInformationByHandle, as the Win32 documentation gives them; the
// reason is left in GetLastError.
bool normal(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION datos{};
    if (GetFileType(h) != FILE_TYPE_DISK) {
        SetLastError(noregular);
        return false;
    }
    if (!GetFileInformationByHandle(h, &datos)) {
        return false;
    }
    if ((datos.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        SetLastError(enlace);
        return false;
    }
    if ((datos.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastError(noregular);
        return false;
    }
    return true;
}

// The reason a name could not be opened: a folder or a reparse point under it
// is said as such, as CreateFileW gives only "access denied" for a folder.
DWORD porque(const wchar_t* nombre, DWORD error) {
    DWORD atributos = GetFileAttributesW(nombre);
    if (error != ERROR_ACCESS_DENIED || atributos == INVALID_FILE_ATTRIBUTES) {
        return error;
    }
    if ((atributos & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return enlace;
    }
    return (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0 ? noregular : error;
}

} // namespace

HANDLE abrirtrabajo(const wchar_t* nombre, DWORD acceso, DWORD compartir, DWORD disposicion,
                    bool heredable) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, heredable ? TRUE : FALSE};
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, never what it points
    // to; normal() then refuses it.
    for (int i = 0;; ++i) {
        HANDLE h = CreateFileW(nombre, acceso, compartir, &sa, disposicion,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        DWORD error = GetLastError();
        if (h != INVALID_HANDLE_VALUE) {
            if (normal(h)) {
                SetLastError(ERROR_SUCCESS);
                return h;
            }
            error = GetLastError();
            CloseHandle(h);
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        if (i + 1 >= intentos || !esperable(nombre, error)) {
            SetLastError(porque(nombre, error));
            return h;
        }
        Sleep(paso);
    }
}

HANDLE reemplazartrabajo(const wchar_t* nombre, DWORD acceso, DWORD compartir) {
    // DeleteFileW removes a link itself, never its target; CREATE_NEW then
    // fails on any name planted again in between.
    for (int i = 0; i < intentos; ++i) {
        if (!borrartrabajo(nombre)) {
            return INVALID_HANDLE_VALUE;
        }
        HANDLE h = abrirtrabajo(nombre, acceso, compartir, CREATE_NEW, false);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return h;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

DWORD escrituracorta() {
    // The room left to this user (quotas included) on the working folder's
    // volume, mounted folders included (GetDiskFreeSpaceExW).
    ULARGE_INTEGER libres{};
    return GetDiskFreeSpaceExW(L".", &libres, nullptr, nullptr) && libres.QuadPart == 0
               ? ERROR_DISK_FULL
               : ERROR_WRITE_FAULT;
}

bool escribirtodo(HANDLE h, const void* datos, DWORD largo) {
    DWORD escritos = 0;
    if (!WriteFile(h, datos, largo, &escritos, nullptr)) {
        return false;
    }
    if (escritos != largo) {
        SetLastError(escrituracorta());
        return false;
    }
    return true;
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
            SetLastError(porque(nombre, error));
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
    return flujo(copia, _O_RDONLY | _O_BINARY, "rb");
}

std::FILE* anadirtexto(HANDLE h) {
    return flujo(h, _O_WRONLY | _O_APPEND | _O_TEXT, "a");
}

std::FILE* escribirbytes(HANDLE h) {
    return flujo(h, _O_WRONLY | _O_BINARY, "wb");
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
        HANDLE h = CreateFileW(
            nombre.c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
            nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return h;
        }
    }
    return INVALID_HANDLE_VALUE;
}

std::FILE* crearflujo(const wchar_t* clase, unsigned long* contador) {
    HANDLE h = crearfichero(clase, contador, false);
    return h == INVALID_HANDLE_VALUE ? nullptr : flujo(h, _O_RDWR | _O_BINARY, "w+b");
}

} // namespace platform
