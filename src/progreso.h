// The numbers of a sweep's status line, in one place, and when it is drawn
// again: at most ten times a second, and only when it has changed or has
// gone from the screen. Both platforms draw it by this rule. Pure: numbers
// and times in, the line to draw out.
#ifndef DIAGRED_PROGRESO_H
#define DIAGRED_PROGRESO_H

#include <string>

namespace progreso {

// Seconds between two drawings of the status line at most.
constexpr double paso = 0.1;

class Progreso {
  public:
    // How many verdicts the sweep will give.
    void fijartotal(unsigned long total);

    // A word of the list that is never probed has been given its verdict.
    void sinsondeo();

    // A probe has ended, and whether its report says that the host answered.
    void acabado(bool responde);

    // The line to draw at `ahora` (seconds of a monotonic clock): empty when
    // it is not due, because its step since the last drawing has not passed,
    // or because it shows what the screen shows (`visible`) already.
    std::string dibujar(double ahora, bool visible);

  private:
    unsigned long total = 0;
    unsigned long apartados = 0;   // words not probed, given their verdict
    unsigned long acabados = 0;    // probes that have ended
    unsigned long respondidos = 0; // of them, those that answered
    double redibujo = 0;           // when the line may be drawn again
    std::string mostrada;          // what it showed last
};

} // namespace progreso

#endif
