// Files on Windows: the working files of the folder, which antivirus, the sync
// of Desktop and Documents and editors may hold for a moment without sharing,
// and temporary files of this program's own that go when their last handle
// closes, whatever ends the program.
#ifndef DIAGRED_FICHEROS_WIN32_H
#define DIAGRED_FICHEROS_WIN32_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

namespace platform {

// The reasons, among the system's error codes, that a working file's name
// stands for a reparse point (a symbolic link, a junction) or for no regular
// file.
constexpr DWORD enlace = ERROR_CANT_ACCESS_FILE;
constexpr DWORD noregular = ERROR_BAD_FILE_TYPE;

// Opens a working file of the folder as CreateFileW does, waiting about two
// seconds for a program that holds it (a sharing, lock or access-denied
// error); a hidden, system or read-only one is made normal first, as it is
// written all the same. Only a regular file is opened, never through a
// reparse point. INVALID_HANDLE_VALUE, with GetLastError (`enlace`,
// `noregular` or the system's code), when it cannot be opened.
HANDLE abrirtrabajo(const wchar_t* nombre, DWORD acceso, DWORD compartir, DWORD disposicion,
                    bool heredable);

// Removes whatever stands under the name but a folder, and makes a new
// regular file there, as abrirtrabajo opens it.
HANDLE reemplazartrabajo(const wchar_t* nombre, DWORD acceso, DWORD compartir);

// Why a write to a working file took less than it was given without the
// system saying why (WriteFile succeeds with part of it written, and the
// runtime's write then keeps no reason): ERROR_DISK_FULL when the working
// folder has no room left for this user, ERROR_WRITE_FAULT otherwise.
DWORD escrituracorta();

// Writes the `largo` bytes of `datos` into the file of h at its position;
// false, with GetLastError (escrituracorta's for a write cut short), when
// not all of them could be written.
bool escribirtodo(HANDLE h, const void* datos, DWORD largo);

// Removes a working file with the same patience; true when it is gone.
bool borrartrabajo(const wchar_t* nombre);

// A stream that reads the file of h from its start, on a handle of its own;
// null, with GetLastError, when it cannot be made.
std::FILE* leerdesde(HANDLE h);

// A text-mode stream that appends to the file of h, which it then owns; null,
// with h closed, when it cannot be made.
std::FILE* anadirtexto(HANDLE h);

// A stream that writes bytes as they are into the file of h, which it then
// owns; null, with h closed, when it cannot be made.
std::FILE* escribirbytes(HANDLE h);

// Creates a new temporary file in the temporary folder, named by this
// process's id, `clase` and the next value of *contador, deleted when its
// last handle closes; `heredable` lets a child inherit it. INVALID_HANDLE_VALUE,
// with GetLastError, when it cannot be made.
HANDLE crearfichero(const wchar_t* clase, unsigned long* contador, bool heredable);

// The same file as a stream open for reading and writing; null when it cannot
// be made.
std::FILE* crearflujo(const wchar_t* clase, unsigned long* contador);

} // namespace platform

#endif
