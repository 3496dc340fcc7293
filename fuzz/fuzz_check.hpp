#pragma once
// What a fuzz target asserts of a parser beyond "no crash": a broken property
// is reported and ends the run like a sanitizer finding, in the fuzzer and in
// the corpus replay alike.

#include <cstdio>
#include <cstdlib>

#define KIVO_FUZZ_CHECK(cond)                                                                     \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond);    \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
