// The requests of platform.h on Windows. On a Spanish Windows the adapter
// reports come from the system's ipconfig.exe and netsh.exe; on any other
// language their layout is not the one the scan reads, so the reports are
// written here from the IP helper API, in the layout of the Spanish utilities.
// Pause and clear screen are the command interpreter's. Every program is
// started by its full path in the system folder, never through a command
// interpreter or a search, suspended and placed in a job object that kills it,
// and anything it starts, when its bound passes or this program ends; it
// inherits only the handles it is given.
#include "adaptadores.h"
#include "informered.h"
#include "platform.h"

#include <cstdio>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

namespace {

// Milliseconds that one run of a report utility may take, and that a program
// stopped at its bound may take to go.
constexpr DWORD limiteinforme = 60000;
constexpr DWORD limitefin = 5000;

std::wstring carpetasistema() {
    wchar_t carpeta[MAX_PATH];
    UINT n = GetSystemDirectoryW(carpeta, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(carpeta, n);
}

// An inheritable copy of a handle, for the handle list of one child; the
// null device when there is no such handle.
HANDLE heredable(HANDLE h) {
    HANDLE copia = nullptr;
    if (h != nullptr && h != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copia, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
        return copia;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &sa, OPEN_EXISTING, 0, nullptr);
}

HANDLE nuevotrabajo() {
    HANDLE trabajo = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
    limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (trabajo != nullptr && !SetInformationJobObject(trabajo, JobObjectExtendedLimitInformation,
                                                       &limites, sizeof limites)) {
        CloseHandle(trabajo);
        trabajo = nullptr;
    }
    return trabajo;
}

// Runs a program of the system folder with the given standard handles (null:
// the null device) and waits for it within `limite`; at the bound the job,
// with whatever the program started, is ended.
void ejecutar(const wchar_t* programa, const wchar_t* argumentos, HANDLE entrada, HANDLE salida,
              HANDLE error, bool ensistema, DWORD limite) {
    std::fflush(stdout);
    std::wstring carpeta = carpetasistema();
    if (carpeta.empty()) {
        return;
    }
    std::wstring ruta = carpeta + L"\\" + programa;
    std::wstring linea = std::wstring(programa) + L" " + argumentos;
    HANDLE estandar[3] = {heredable(entrada), heredable(salida), heredable(error)};
    SIZE_T largo = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &largo);
    std::vector<char> lista(largo);
    auto* atributos = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(lista.data());
    bool bien = estandar[0] != INVALID_HANDLE_VALUE && estandar[1] != INVALID_HANDLE_VALUE &&
                estandar[2] != INVALID_HANDLE_VALUE &&
                InitializeProcThreadAttributeList(atributos, 1, 0, &largo);
    bien = bien && UpdateProcThreadAttribute(atributos, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                             estandar, sizeof estandar, nullptr, nullptr);
    HANDLE trabajo = nuevotrabajo();
    PROCESS_INFORMATION proceso{};
    if (bien && trabajo != nullptr) {
        STARTUPINFOEXW inicio{};
        inicio.StartupInfo.cb = sizeof inicio;
        inicio.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        inicio.StartupInfo.hStdInput = estandar[0];
        inicio.StartupInfo.hStdOutput = estandar[1];
        inicio.StartupInfo.hStdError = estandar[2];
        inicio.lpAttributeList = atributos;
        bien = CreateProcessW(ruta.c_str(), linea.data(), nullptr, nullptr, TRUE,
                              CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                              ensistema ? carpeta.c_str() : nullptr, &inicio.StartupInfo,
                              &proceso) != 0;
        DeleteProcThreadAttributeList(atributos);
        if (bien && !AssignProcessToJobObject(trabajo, proceso.hProcess)) {
            TerminateProcess(proceso.hProcess, 1);
            bien = false;
        }
        if (bien) {
            ResumeThread(proceso.hThread);
            if (WaitForSingleObject(proceso.hProcess, limite) != WAIT_OBJECT_0) {
                TerminateJobObject(trabajo, 1);
                WaitForSingleObject(proceso.hProcess, limitefin);
            }
        }
        if (proceso.hProcess != nullptr) {
            CloseHandle(proceso.hThread);
            CloseHandle(proceso.hProcess);
        }
    }
    for (HANDLE h : estandar) {
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
    if (trabajo != nullptr) {
        CloseHandle(trabajo);
    }
}

// Whether the system's utilities write their reports in Spanish.
bool enespanol() {
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_SPANISH;
}

bool escribir(HANDLE f, const std::string& texto) {
    DWORD escritos = 0;
    return WriteFile(f, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr) &&
           escritos == texto.size();
}

} // namespace

void configuracion() {
    std::fflush(stdout);
    HANDLE f = CreateFileW(L"configred.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return;
    }
    if (enespanol()) {
        ejecutar(L"ipconfig.exe", L"/all", nullptr, f, nullptr, false, limiteinforme);
    } else {
        escribir(f, red::informeconfiguracion(red::leermaquina(), "Windows"));
    }
    CloseHandle(f);
}

void borrarinterfaces() {
    std::fflush(stdout);
    DeleteFileW(L"interfaces.txt");
}

void listainterfaces() {
    std::fflush(stdout);
    // Appended to, as the command interpreter's ">>" does.
    HANDLE f = CreateFileW(L"interfaces.txt", FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return;
    }
    if (enespanol()) {
        ejecutar(L"netsh.exe", L"interface show interface", nullptr, f, nullptr, false,
                 limiteinforme);
    } else {
        escribir(f, red::informelista(red::leermaquina()));
    }
    CloseHandle(f);
}

// The pause waits for the person at the console, for as long as they take.
void pausa() {
    ejecutar(L"cmd.exe", L"/d /c pause", GetStdHandle(STD_INPUT_HANDLE),
             GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE), true, INFINITE);
}

void limpiar() {
    ejecutar(L"cmd.exe", L"/d /c cls", GetStdHandle(STD_INPUT_HANDLE),
             GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE), true, limiteinforme);
}

} // namespace platform
