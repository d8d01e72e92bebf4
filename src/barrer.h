// The sweep of a host list: the next host (a word, or the next address of a
// range word), a probe for each, many at once, the verdicts in the list's
// order, the status line's numbers, the rows of "barrido.csv" and the count
// at the end.
#ifndef DIAGRED_BARRER_H
#define DIAGRED_BARRER_H

#include <cstdio>

namespace barrer {

// Probes every host of the list, from where it stands, many at once, and
// prints the verdicts in the list's order, keeping them in "barrido.csv". The
// list is read only as far ahead as there is room for probes. At the end,
// standard error says how many answered.
void barrer(std::FILE* fichero);

} // namespace barrer

#endif
