// How this program starts the system's programs on Windows: by their full path
// in the system folder, never through a search or a command interpreter,
// suspended, placed in a job object that kills them and all they start when it
// is ended or closed, and only then let run. A program inherits only the
// handles it is given.
#ifndef DIAGRED_PROCESOS_WIN32_H
#define DIAGRED_PROCESOS_WIN32_H

#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

// Milliseconds that a program stopped at its bound may take to go.
constexpr DWORD limitefin = 5000;

// The system folder, or empty when it cannot be known.
std::wstring carpetasistema();

// A running program and the job that holds it.
struct Proceso {
    HANDLE proceso = nullptr;
    HANDLE trabajo = nullptr;
};

// Starts the program at `ruta` with the command line `linea` and the given
// standard handles, which must be inheritable and are the only handles it
// inherits; `carpeta` is its current folder (null: this program's). It runs in
// a job of its own, or without one (p->trabajo null) where Windows refuses the
// job. False, with nothing left open and the reason in GetLastError, when it
// could not be started.
bool arrancarenjob(const std::wstring& ruta, std::wstring linea, HANDLE entrada, HANDLE salida,
                   HANDLE error, const wchar_t* carpeta, Proceso* p);

// Ends the program's job, with all it holds (the program alone when it has no
// job), and gives the program a bounded time to go. Its handles stay open.
void acabarjob(const Proceso& p);

// An inheritable copy of a handle, for the handle list of one child; the
// null device when there is no such handle.
HANDLE copiaheredable(HANDLE h);

} // namespace platform

#endif
