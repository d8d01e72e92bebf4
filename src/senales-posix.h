// The signals that end the program, while probes run on POSIX systems: held
// back and read from a descriptor (or, without one, looked for in every round
// of the loop), so that every probe is killed before the program ends as they
// would have ended it.
#ifndef DIAGRED_SENALES_POSIX_H
#define DIAGRED_SENALES_POSIX_H

#include <csignal>

namespace platform {

// Holds the signals back, keeping the mask before in *anterior; the signal
// descriptor, or -1 when there is none.
int retenersenales(sigset_t* anterior);

// Takes a signal that ends the program: from the descriptor when poll says it
// is ready (`listo`), or straight from the pending ones when there is no
// descriptor. 0 when none came.
int tomarsenal(int senales, bool listo);

// Lets the signal end the program as it would have, the mask set back to
// *anterior.
[[noreturn]] void morirdesenal(int senal, const sigset_t* anterior);

// The signals this program inherited as ignored, which a probe must not
// inherit; false when there are none. Asked once per set, so that a probe's
// start, which its parent waits for, makes no more system calls than it must.
bool senalesignoradas(sigset_t* ignoradas);

} // namespace platform

#endif
