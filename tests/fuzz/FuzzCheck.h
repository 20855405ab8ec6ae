#pragma once

// Stops a fuzz run at a broken property, naming it, so that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

inline void Check(bool condition, const char* property) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

}  // namespace FuzzSupport
