#pragma once
// A TIFF file in memory for libtiff, read from bytes we were given or written
// into a vector that grows. libtiff seeks back to patch offsets and may read
// what it wrote, so the written file is readable too.

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kivo {

struct TiffMemoryFile {
    std::span<const std::uint8_t> input;  // what a read-only file holds; must outlive the handle
    bool writable = false;                // then the file is `output`, which starts empty
    std::vector<std::uint8_t> output;
    std::uint64_t offset = 0;
    std::string error;     // the first error libtiff reported
    bool too_big = false;  // a write would have passed classic TIFF's 4 GiB
    // The most libtiff may take in one allocation (0: its own default), so that
    // a header lying about strip sizes cannot take more than the picture may.
    std::uint64_t max_allocation = 0;
};

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Null when libtiff refuses the file; `file.error` then says why, if libtiff did.
// Errors and warnings never reach stderr.
TiffHandle open_tiff(TiffMemoryFile& file);

}  // namespace kivo
