// The console's output while probes run on POSIX systems: held here and
// written only as far as the console takes it, so that a console that nobody
// reads never stops the tending of the probes; and the sweep's status line. The descriptor is never
// made non-blocking, as the shell shares it: each piece is written after poll has said the console
// has room.
#ifndef DIAGRED_CONSOLA_POSIX_H
#define DIAGRED_CONSOLA_POSIX_H

#include <cstddef>
#include <string>

namespace platform {

class Consola {
  public:
    // Adds text to what is to be written, the status line cleared first.
    void poner(const char* texto);

    // Bytes still to be written.
    std::size_t pendientes() const;

    // Writes one piece, after poll has said the console has room. False when
    // the console's reader has gone (EPIPE); a console that cannot be written
    // at all drops what it held.
    bool escribir();

    // Writes as far as the console takes it now, without waiting; false as
    // escribir.
    bool despachar();

    // The status line on standard error, a terminal: shows `linea` in place
    // of the last one when standard error has room now and no text waits for
    // standard output. It is cleared as soon as text is given for standard
    // output, so that the lines there stay whole.
    void dibujar(const std::string& linea);

    // Clears the status line from the screen, if it is shown.
    void apartar();

    // Whether the status line stands on the screen.
    bool visible() const;

  private:
    std::string pendiente;
    std::size_t escrito = 0;
    bool mostrado = false; // the status line stands on the screen
};

} // namespace platform

#endif
