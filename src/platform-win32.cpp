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

// Milliseconds that one run of a utility may take.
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

} // namespace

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
