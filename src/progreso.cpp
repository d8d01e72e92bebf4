/*
 * Counts a sweep's verdicts and gives the status line's text only when a redraw is due.
 */
#include "progreso.h"

#include "mensajes.h"

namespace progreso {

void Progreso::fijartotal(unsigned long n) {
    total = n;
}

void Progreso::sinsondeo() {
    ++apartados;
}

void Progreso::acabado(bool responde) {
    ++acabados;
    respondidos += responde;
}

std::string Progreso::dibujar(double ahora, bool visible) {
    if (ahora < redibujo) {
        return "";
    }
    std::string linea = mensajes::avance(acabados + apartados, total, respondidos);
    if (linea == mostrada && visible) {
        return "";
    }
    // Set only when a line is given, so an unchanged one does not delay the next change.
    redibujo = ahora + paso;
    mostrada = linea;
    return linea;
}

} // namespace progreso
