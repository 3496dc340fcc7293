#pragma once
// A few large byte buffers kept between uses, for work that runs on a new
// thread each time (a save, an encode): memory touched for the first time
// costs far more on a busy machine than the bytes written into it, and a
// buffer kept by one thread would die with it.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kivo {

class KeptBuffers {
public:
    // At most `keep` buffers of at most `max_bytes` each are kept.
    KeptBuffers(std::size_t keep, std::size_t max_bytes) : keep_(keep), max_bytes_(max_bytes) {}

    // A kept buffer of `size` bytes, or a new one. Its bytes are what its
    // last user left there: the taker writes every byte it reads.
    std::vector<std::uint8_t> take(std::size_t size);
    // Keeps `buffer` for a later take, or frees it.
    void give_back(std::vector<std::uint8_t> buffer);

private:
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> free_;
    std::size_t keep_, max_bytes_;
};

// A buffer taken from `pool` for one scope, given back when the scope ends.
class KeptBuffer {
public:
    KeptBuffer(KeptBuffers& pool, std::size_t size) : pool_(pool), bytes(pool.take(size)) {}
    ~KeptBuffer() { pool_.give_back(std::move(bytes)); }
    KeptBuffer(const KeptBuffer&) = delete;
    KeptBuffer& operator=(const KeptBuffer&) = delete;

private:
    KeptBuffers& pool_;

public:
    std::vector<std::uint8_t> bytes;
};

// The buffers the picture encoders work in.
KeptBuffers& encode_buffers();

}  // namespace kivo
