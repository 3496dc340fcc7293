#pragma once
// The System V shared-memory segments mapped into this process, whoever made
// them, and having the X server read one through before it is shown.
//
// A software OpenGL driver presents a window by sharing its back buffer with
// the server in such a segment. The server maps it with pages of its own, and
// the first 4K frame it copies out pays a page fault for each of those 8,100
// pages: on a busy or virtual machine that is a frozen screen of 100 ms and
// more. Read once while nothing waits on it, the next read finds them in place.

#include <cstddef>
#include <span>
#include <vector>

namespace kivo::platform {

struct SharedSegment {
    int id = 0;               // the segment's id (shmid)
    std::size_t bytes = 0;    // the size of this process's mapping
    void* address = nullptr;  // where this process has it
};

// From /proc/self/maps; empty when it cannot be read.
std::vector<SharedSegment> mapped_shared_segments();

// The segments of `after` that `before` has not, `min_bytes` or larger.
std::vector<SharedSegment> new_shared_segments(std::span<const SharedSegment> before,
                                               std::span<const SharedSegment> after, std::size_t min_bytes);

// Has the X server read every page of each segment (attaching it read-only,
// which the server does through the mapping it may hold already), in steps of
// 2 MB so that other clients are served between them. Blocks until the server
// is done; call it from a worker. Without shared memory, or for a segment
// the server refuses, it does nothing.
void have_server_read(std::span<const SharedSegment> segments);

}  // namespace kivo::platform
