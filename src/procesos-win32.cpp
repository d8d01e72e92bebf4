#include "procesos-win32.h"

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
    bool bien = trabajo != nullptr &&
                UpdateProcThreadAttribute(atributos, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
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
    // Nothing it starts may escape the job, so it runs only once inside it.
    if (bien && !AssignProcessToJobObject(trabajo, proceso.hProcess)) {
        TerminateProcess(proceso.hProcess, 1);
        WaitForSingleObject(proceso.hProcess, limitefin);
        CloseHandle(proceso.hThread);
        CloseHandle(proceso.hProcess);
        bien = false;
    }
    if (!bien) {
        if (trabajo != nullptr) {
            CloseHandle(trabajo);
        }
        return false;
    }
    ResumeThread(proceso.hThread);
    CloseHandle(proceso.hThread);
    p->proceso = proceso.hProcess;
    p->trabajo = trabajo;
    return true;
}

void acabarjob(const Proceso& p) {
    TerminateJobObject(p.trabajo, 1);
    WaitForSingleObject(p.proceso, limitefin);
}

} // namespace platform
