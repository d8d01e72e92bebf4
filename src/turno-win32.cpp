// One probe's turn at "ips.txt" on Windows. Each turn opens the file, waiting
// a moment for a program that holds it, holds it, empties it, writes the
// report and reads it back through that one handle; closing the handle ends
// the hold. The lock is taken on a byte far past any report, as Windows locks
// are mandatory and would otherwise bar the reading of the report itself
// (LockFileEx).
#include "turno.h"

#include "consola-win32.h"
#include "ficheros-win32.h"
#include "informeping.h"
#include "mensajes.h"

#include <cstdio>

namespace platform {

struct Informeips::Estado {
    HANDLE abierto = INVALID_HANDLE_VALUE; // the turn's handle, while it lasts
};

namespace {

// Empties "ips.txt", held by ips, and writes the report into it. False, with
// GetLastError, when it cannot be written.
bool escribirinforme(HANDLE ips, const std::string& texto) {
    if (SetFilePointer(ips, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(ips)) {
        return false;
    }
    const auto largo = static_cast<DWORD>(texto.size());
    return largo == 0 || escribirtodo(ips, texto.data(), largo);
}

} // namespace

Informeips::Informeips() : estado(new Estado{}) {}

Informeips::~Informeips() = default;

// A held "ips.txt" is waited for by the lock itself: each probe is bounded
// by its own job meanwhile, so there is nothing to tend.
Turno::Turno(Informeips& ips, const std::string& texto, Espera&) : ips(ips) {
    std::fflush(stdout);
    HANDLE h =
        abrirtrabajo(ancho(ping::nombreinforme).c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS, false);
    ips.estado->abierto = h;
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS) {
        OVERLAPPED lejos{};
        lejos.OffsetHigh = 0x40000000;
        // Without the hold another program could swap the report: a lock
        // that cannot be taken ends the check like a report that cannot be
        // written.
        if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lejos) ||
            !escribirinforme(h, texto) || (fichero = leerdesde(h)) == nullptr) {
            error = GetLastError();
        }
    }
    if (error != ERROR_SUCCESS) {
        mensajes::avisartrabajo(ping::nombreinforme, error);
    }
}

Turno::~Turno() {
    if (fichero != nullptr) {
        std::fclose(fichero);
    }
    HANDLE& h = ips.estado->abierto;
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
}

std::FILE* Turno::informe() const {
    return fichero;
}

} // namespace platform
