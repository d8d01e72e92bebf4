// Files of this program's own on Windows: temporary files that no other
// program can open and that go when their last handle closes, whatever ends
// the program.
#ifndef DIAGRED_FICHEROS_WIN32_H
#define DIAGRED_FICHEROS_WIN32_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

namespace platform {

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
