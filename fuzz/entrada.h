// A read-only stream over a fuzzer's input.
#ifndef DIAGRED_FUZZ_ENTRADA_H
#define DIAGRED_FUZZ_ENTRADA_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline std::FILE* abrirdatos(const std::uint8_t* datos, std::size_t n) {
    if (n == 0) {
        return std::fopen("/dev/null", "rb");
    }
    return fmemopen(const_cast<std::uint8_t*>(datos), n, "rb");
}

#endif
