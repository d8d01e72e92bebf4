// What the probe set does when the system refuses it a new process or a
// descriptor. A refusal that passes once the system has room again is asked
// again once one of the set's own probes has ended or, with none of them
// running, in growing steps for a few seconds; only then is the host given
// up. The patience is spent once: while nothing can start, each later host
// is tried once and given up, so that a sweep with no room at all ends within
// a few seconds; the first start that succeeds restores it. Pure: refusals
// and times in, what to do out.
#ifndef DIAGRED_PACIENCIA_POSIX_H
#define DIAGRED_PACIENCIA_POSIX_H

#include <cstddef>

namespace platform {

class Paciencia {
  public:
    // Whether a refusal holds: starting must wait for one of ours to end, or
    // for the time to ask again.
    bool hay() const;

    // Whether starting must wait now, with `corriendo` of ours running.
    bool esperar(std::size_t corriendo, double ahora) const;

    // When to ask again, while a refusal holds with none of ours running.
    double reintento() const;

    // A start has succeeded: the refusal is over, the patience whole again.
    void exito();

    // The system has refused a start for `error` (errno), with `corriendo`
    // of ours running: true when the start is to be asked again, false when
    // the host is to be given up now.
    bool rechazo(int error, std::size_t corriendo, double ahora);

    // Forgets the refusal, so that the next start is tried at once; the
    // patience stays as it is.
    void olvidar();

  private:
    int error = 0;           // 0: no refusal holds
    std::size_t corrian = 0; // ours running then: one of them must end first
    double otravez = 0;      // with none of ours running: when to ask again
    double paso = 0;         // the step after that
    double abandono = 0;     // and when to give the host up
    bool agotada = false;    // spent with none of ours running: until a start
                             // succeeds, a refused host is given up at once
};

} // namespace platform

#endif
