// What the probes of POSIX systems say on standard error, in Spanish, when a
// host cannot be probed or a working file cannot be written, with the system's
// reason in the user's words.
#ifndef DIAGRED_AVISOS_POSIX_H
#define DIAGRED_AVISOS_POSIX_H

#include <string>

namespace platform {

// Stands for "not a regular file" among the system's reasons.
constexpr int noregular = -1;

// Why the system refused something, in the user's words.
std::string razon(int error);

// A refusal that passes once the system has room again.
bool pasajero(int error);

// Says why ping could not be started for a host: each kind of notice once in
// the program's run.
void avisarfallo(int error);

// Says why a working file cannot be written: a link, no regular file, or
// the system's reason. The check ends there.
void avisartrabajo(const char* nombre, int error);

} // namespace platform

#endif
