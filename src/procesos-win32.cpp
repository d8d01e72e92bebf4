#include "procesos-win32.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace platform {

namespace {

// A job that kills what it holds when its last handle closes.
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

} // namespace

std::wstring carpetasistema() {
    wchar_t carpeta[MAX_PATH];
    UINT n = GetSystemDirectoryW(carpeta, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(carpeta, n);
}

bool arrancarenjob(const std::wstring& ruta, std::wstring linea, HANDLE entrada, HANDLE salida,
                   HANDLE error, const wchar_t* carpeta, Proceso* p) {
    // The handle list names each handle once, however many standard handles
    // share it.
    HANDLE heredados[3];
    std::size_t cuantos = 0;
    for (HANDLE h : {entrada, salida, error}) {
        bool nuevo = true;
        for (std::size_t i = 0; i < cuantos; ++i) {
            nuevo = nuevo && heredados[i] != h;
        }
        if (nuevo) {
            heredados[cuantos++] = h;
        }
    }
    SIZE_T largo = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &largo);
    std::vector<char> lista(largo);
    auto* atributos = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(lista.data());
    if (!InitializeProcThreadAttributeList(atributos, 1, 0, &largo)) {
        return false;
    }
    PROCESS_INFORMATION proceso{};
    HANDLE trabajo = nuevotrabajo();
    bool bien = UpdateProcThreadAttribute(atributos, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                          heredados, cuantos * sizeof(HANDLE), nullptr, nullptr);
    if (bien) {
        STARTUPINFOEXW inicio{};
        inicio.StartupInfo.cb = sizeof inicio;
        inicio.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        inicio.StartupInfo.hStdInput = entrada;
        inicio.StartupInfo.hStdOutput = salida;
        inicio.StartupInfo.hStdError = error;
        inicio.lpAttributeList = atributos;
        bien = CreateProcessW(ruta.c_str(), linea.data(), nullptr, nullptr, TRUE,
                              CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, carpeta,
                              &inicio.StartupInfo, &proceso) != 0;
    }
    DeleteProcThreadAttributeList(atributos);
    DWORD motivo = bien ? ERROR_SUCCESS : GetLastError();
    // Nothing it starts may escape the job, so it runs only once inside it. A
    // Windows that refuses the job (one before 8, or a parent job that allows
    // no nesting) runs it without one: it is then ended by its handle.
    if (bien && (trabajo == nullptr || !AssignProcessToJobObject(trabajo, proceso.hProcess))) {
        if (trabajo != nullptr) {
            CloseHandle(trabajo);
        }
        trabajo = nullptr;
    }
    if (!bien) {
        if (trabajo != nullptr) {
            CloseHandle(trabajo);
        }
        SetLastError(motivo);
        return false;
    }
    ResumeThread(proceso.hThread);
    CloseHandle(proceso.hThread);
    p->proceso = proceso.hProcess;
    p->trabajo = trabajo;
    return true;
}

// An inheritable copy of a handle, for the handle list of one child; the
// null device when there is no such handle.
HANDLE copiaheredable(HANDLE h) {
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

void acabarjob(const Proceso& p) {
    if (p.trabajo != nullptr) {
        TerminateJobObject(p.trabajo, 1);
    } else {
        TerminateProcess(p.proceso, 1);
    }
    WaitForSingleObject(p.proceso, limitefin);
}

} // namespace platform
