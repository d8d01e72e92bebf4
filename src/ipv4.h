// An IPv4 address in dotted form, read from text: the one reader that range
// words, routes and the configuration report share. Pure.
#ifndef DIAGRED_IPV4_H
#define DIAGRED_IPV4_H

#include <cstdint>

namespace ipv4 {

// Reads an address at *p: four numbers from 0 to 255, of one to three digits,
// between dots, into b (network order), and moves *p past it; what follows is
// the caller's to judge. With `ceros` false a number may not begin with a 0
// and more digits, which ping reads as octal. False, *p and b left as they
// were, for anything else.
bool leer(const char** p, std::uint8_t b[4], bool ceros = true);

} // namespace ipv4

#endif
