#pragma once
// Minor page faults of this process: each is a page of fresh memory touched
// for the first time, which on a busy machine costs far more than the bytes
// written into it. The benchmarks report them per frame or per render.

#include <sys/resource.h>

#include <cstdint>

namespace kivo::bench {

inline std::int64_t minor_faults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace kivo::bench
