// The one door for every working file of the folder on POSIX systems:
// "ips.txt", the two reports and the two logs. A name that someone else may
// have planted in a folder that others can write never leads outside it: no
// link is ever followed, and a FIFO, a device or a folder never holds the
// program.
#ifndef DIAGRED_FICHEROS_POSIX_H
#define DIAGRED_FICHEROS_POSIX_H

#include <cstdio>

namespace platform {

// What becomes of a name that stands for a link or for no regular file.
enum class Plantado {
    rechazar,  // it is left alone, and the file is not written
    reemplazar // it is removed and a new regular file made in its place
};

// Opens working file `nombre` of the current folder with `flags` (the access
// mode, O_CREAT, O_APPEND), never through a link, never waiting on a FIFO or
// a device, and only as a regular file. -1 when it cannot, with the reason
// in *error: errno, ELOOP for a link, or `noregular`.
int abrirtrabajo(const char* nombre, int flags, Plantado plantado, int* error);

// Opens a working file as abrirtrabajo does and gives it as a stream of `modo`;
// null when it cannot, said on standard error.
std::FILE* flujotrabajo(const char* nombre, int flags, Plantado plantado, const char* modo);

// Closes a descriptor that may already be closed (-1).
void cerrar(int* fd);

} // namespace platform

#endif
