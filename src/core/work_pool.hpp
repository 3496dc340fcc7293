#pragma once
// One set of helper threads, started once and kept, that share the parts of
// a large piece of work with the thread that asks. Starting threads for each
// render cost more than some of the work they did: every new thread faults
// in a fresh stack and the memory it touches.

#include <cstdint>
#include <functional>

namespace kivo {

// Runs `part(i)` for every i in [0, parts), on the calling thread and the
// kept helpers together; returns when every part is done. Any thread may
// call it, also from inside a part: the caller works through its own parts
// whatever the helpers are doing, so nothing waits on a busy pool. A part
// that fails on a helper fails the call.
void run_parts(std::uint32_t parts, const std::function<void(std::uint32_t part)>& part);

// The helper threads the pool keeps (the processors used, less the caller), for tests.
std::uint32_t work_pool_helpers();

}  // namespace kivo
