// The requests of platform.h on Windows, carried out by the system's own
// utilities and command interpreter.
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

namespace {

// Milliseconds that one run of a utility may take. The ping utility's own
// defaults take about 16 s for a host that does not answer.
constexpr DWORD limiteping = 60000;
constexpr DWORD limiteinforme = 60000;

// Full path of a program in the system directory, never searched for elsewhere.
bool rutasistema(const char* programa, char* ruta, std::size_t n) {
    UINT largo = GetSystemDirectoryA(ruta, static_cast<UINT>(n));
    if (largo == 0 || largo >= n) {
        return false;
    }
    int escrito = std::snprintf(ruta + largo, n - largo, "\\%s", programa);
    return escrito > 0 && static_cast<std::size_t>(escrito) < n - largo;
}

// Starts a program and waits for it within the bound; kills it past the bound.
void lanzar(const char* programa, char* linea, STARTUPINFOA* inicio, BOOL heredar, DWORD limite) {
    PROCESS_INFORMATION proceso{};
    if (!CreateProcessA(programa, linea, nullptr, nullptr, heredar, 0, nullptr, nullptr, inicio,
                        &proceso)) {
        return;
    }
    if (WaitForSingleObject(proceso.hProcess, limite) != WAIT_OBJECT_0) {
        TerminateProcess(proceso.hProcess, 1);
        WaitForSingleObject(proceso.hProcess, INFINITE);
    }
    CloseHandle(proceso.hThread);
    CloseHandle(proceso.hProcess);
}

// Runs a fixed command line through the command interpreter, within a bound.
void interprete(const char* orden) {
    std::fflush(stdout);
    char programa[MAX_PATH + 16];
    char linea[160];
    if (!rutasistema("cmd.exe", programa, sizeof programa) ||
        std::snprintf(linea, sizeof linea, "cmd.exe /c %s", orden) >=
            static_cast<int>(sizeof linea)) {
        return;
    }
    STARTUPINFOA inicio{};
    inicio.cb = sizeof inicio;
    lanzar(programa, linea, &inicio, FALSE, limiteinforme);
}

// Appends one argument to a command line as the runtime's parser reads it back.
// The host text holds no blanks, so only quotes and the backslashes before them
// need escaping.
bool citar(const char* texto, char* linea, std::size_t n) {
    std::size_t i = std::strlen(linea);
    std::size_t barras = 0;
    for (const char* p = texto; *p != '\0'; ++p) {
        std::size_t extra = *p == '"' ? barras + 1 : 0;
        if (i + extra + 1 >= n) {
            return false;
        }
        for (; extra > 0; --extra) {
            linea[i++] = '\\';
        }
        barras = *p == '\\' ? barras + 1 : 0;
        linea[i++] = *p;
    }
    linea[i] = '\0';
    return true;
}

} // namespace

bool ping(const char* host) {
    std::fflush(stdout);
    SECURITY_ATTRIBUTES heredable{sizeof heredable, nullptr, TRUE};
    HANDLE ips = CreateFileA("ips.txt", GENERIC_WRITE, FILE_SHARE_READ, &heredable, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ips == INVALID_HANDLE_VALUE) {
        return false;
    }
    char programa[MAX_PATH + 16];
    char linea[160] = "ping.exe ";
    if (hostadmitido(host) && rutasistema("ping.exe", programa, sizeof programa) &&
        citar(host, linea, sizeof linea)) {
        HANDLE nulo =
            CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &heredable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA inicio{};
        inicio.cb = sizeof inicio;
        inicio.dwFlags = STARTF_USESTDHANDLES;
        inicio.hStdInput = nulo;
        inicio.hStdOutput = ips;
        inicio.hStdError = nulo;
        lanzar(programa, linea, &inicio, TRUE, limiteping);
        if (nulo != INVALID_HANDLE_VALUE) {
            CloseHandle(nulo);
        }
    }
    CloseHandle(ips);
    return true;
}

void configuracion() {
    interprete("ipconfig/all>configred.txt");
}

void borrarinterfaces() {
    std::fflush(stdout);
    std::remove("interfaces.txt");
}

void listainterfaces() {
    interprete("netsh interface show interface>>interfaces.txt");
}

void pausa() {
    std::fflush(stdout);
    std::system("pause");
}

void limpiar() {
    std::fflush(stdout);
    std::system("cls");
}

} // namespace platform
