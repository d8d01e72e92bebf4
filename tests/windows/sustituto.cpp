// A stand-in for ping.exe, ipconfig.exe and netsh.exe in the Windows
// transcripts under wine. It appends one line to the file named by
// DIAGRED_REGISTRO: its own path, its command line, the kind of its standard
// input and output, and the path of every other file handle it holds. When
// DIAGRED_COLGAR names it, it starts a child of itself and never ends; the
// child's command line carries DIAGRED_MARCA, so the test can find both. A
// ping.exe whose command line ends with DIAGRED_COLGAR_HOST never ends either.
// A ping.exe whose host has a file HOST.espera in the folder that
// DIAGRED_RETENIDOS names waits there until HOST.suelta stands, then answers.
// An ipconfig.exe writes the file that DIAGRED_INFORME names, if any. Once it
// has written its output, it appends its command line and whether the write
// went whole to the file that DIAGRED_HECHOS names, if any: a stand-in that
// wine ended before that point leaves no such line.
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

std::string utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(s.size() - 1);
    return s;
}

std::wstring variable(const wchar_t* nombre) {
    wchar_t valor[1024];
    DWORD n = GetEnvironmentVariableW(nombre, valor, 1024);
    return n > 0 && n < 1024 ? std::wstring(valor, n) : std::wstring();
}

const char* clase(HANDLE h) {
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
        return "disco";
    case FILE_TYPE_CHAR:
        return "caracter";
    case FILE_TYPE_PIPE:
        return "tuberia";
    default:
        return "ninguno";
    }
}

// Every handle value that names a file on disk, but standard output and the
// folders (every process holds its current folder open).
std::string ficheros() {
    std::string lista;
    HANDLE salida = GetStdHandle(STD_OUTPUT_HANDLE);
    for (ULONG_PTR v = 4; v < 4096; v += 4) {
        HANDLE h = reinterpret_cast<HANDLE>(v);
        DWORD banderas;
        BY_HANDLE_FILE_INFORMATION datos;
        if (h == salida || !GetHandleInformation(h, &banderas) ||
            GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &datos) ||
            (datos.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        wchar_t ruta[MAX_PATH];
        DWORD n = GetFinalPathNameByHandleW(h, ruta, MAX_PATH, 0);
        lista += ' ';
        lista += n > 0 && n < MAX_PATH ? utf8(std::wstring(ruta, n)) : std::string("?");
    }
    return lista;
}

// Several stand-ins run at once (a sweep's probes), and wine does not append
// atomically through a handle that may only append: two lines written at once
// may land at the same offset, one over the other. Each holds a lock of the
// whole file while it writes at its end (LockFileEx).
void anotar(const wchar_t* fichero, const std::string& linea) {
    std::wstring registro = variable(fichero);
    if (registro.empty()) {
        return;
    }
    HANDLE f = CreateFileW(registro.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return;
    }
    OVERLAPPED todo{};
    if (LockFileEx(f, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &todo)) {
        LARGE_INTEGER cero{};
        DWORD n;
        if (SetFilePointerEx(f, cero, nullptr, FILE_END)) {
            WriteFile(f, linea.data(), static_cast<DWORD>(linea.size()), &n, nullptr);
        }
        UnlockFileEx(f, 0, MAXDWORD, MAXDWORD, &todo);
    }
    CloseHandle(f);
}

bool escribir(const char* texto) {
    DWORD n;
    DWORD largo = static_cast<DWORD>(std::strlen(texto));
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), texto, largo, &n, nullptr) && n == largo;
}

} // namespace

int main() {
    wchar_t propio[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, propio, MAX_PATH);
    std::wstring ruta(propio, n);
    std::wstring nombre = ruta.substr(ruta.find_last_of(L'\\') + 1);
    for (wchar_t& c : nombre) {
        c = static_cast<wchar_t>(towlower(c));
    }
    std::wstring linea = GetCommandLineW();
    std::string nota = utf8(ruta);
    nota += '|';
    nota += utf8(linea);
    nota += '|';
    nota += clase(GetStdHandle(STD_INPUT_HANDLE));
    nota += ' ';
    nota += clase(GetStdHandle(STD_OUTPUT_HANDLE));
    nota += '|';
    nota += ficheros();
    nota += '\n';
    anotar(L"DIAGRED_REGISTRO", nota);
    std::wstring colgado = L" " + variable(L"DIAGRED_COLGAR_HOST");
    if (linea.find(L" hijo ") != std::wstring::npos ||
        (colgado.size() > 1 && linea.size() >= colgado.size() &&
         linea.compare(linea.size() - colgado.size(), colgado.size(), colgado) == 0)) {
        Sleep(INFINITE);
    }
    std::wstring retenidos = variable(L"DIAGRED_RETENIDOS");
    if (nombre == L"ping.exe" && !retenidos.empty()) {
        std::wstring host = retenidos + L"\\" + linea.substr(linea.find_last_of(L' ') + 1);
        if (GetFileAttributesW((host + L".espera").c_str()) != INVALID_FILE_ATTRIBUTES) {
            while (GetFileAttributesW((host + L".suelta").c_str()) == INVALID_FILE_ATTRIBUTES) {
                Sleep(10);
            }
        }
    }
    if (variable(L"DIAGRED_COLGAR") == nombre) {
        std::wstring orden = L"\"" + ruta + L"\" hijo " + variable(L"DIAGRED_MARCA");
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        PROCESS_INFORMATION proceso{};
        CreateProcessW(ruta.c_str(), orden.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &inicio, &proceso);
        Sleep(INFINITE);
    }
    bool entero = true;
    if (nombre == L"ping.exe") {
        entero = escribir("\r\nPinging 127.0.0.1 with 32 bytes of data:\r\n"
                          "Reply from 127.0.0.1: bytes=32 time<1ms TTL=128\r\n\r\n"
                          "Ping statistics for 127.0.0.1:\r\n"
                          "    Packets: Sent = 4, Received = 4, Lost = 0 (0% loss),\r\n"
                          "Approximate round trip times in milli-seconds:\r\n"
                          "    Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n");
    } else if (nombre == L"ipconfig.exe" && !variable(L"DIAGRED_INFORME").empty()) {
        // The report of a Spanish Windows, from the file the test names.
        HANDLE f = CreateFileW(variable(L"DIAGRED_INFORME").c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        char trozo[4096];
        DWORD leidos = 0;
        while (f != INVALID_HANDLE_VALUE && ReadFile(f, trozo, sizeof trozo, &leidos, nullptr) &&
               leidos > 0) {
            DWORD escritos;
            entero =
                WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), trozo, leidos, &escritos, nullptr) &&
                escritos == leidos && entero;
        }
        if (f != INVALID_HANDLE_VALUE) {
            CloseHandle(f);
        }
    } else {
        entero = escribir("\r\nsustituto\r\n");
    }
    anotar(L"DIAGRED_HECHOS", utf8(linea) + (entero ? "|entero\n" : "|cortado\n"));
    return 0;
}
