#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property ends the run at once, so that libFuzzer keeps the input as a crash and the
// replay in the normal tests fails.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
