#pragma once
// A few large byte buffers kept between uses, for work that runs on a new
// thread each time (a save, an encode): memory touched for the first time
// costs far more on a busy machine than the bytes written into it, and a
// buffer kept by one thread would die with it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "core/image.hpp"

namespace kivo {

// An allocator whose elements are left unset when a vector grows: a kept
// buffer is written by its taker, and clearing it first would touch every
// page for nothing.
template <class T>
struct NoClearAllocator : std::allocator<T> {
    NoClearAllocator() = default;
    template <class U>
    NoClearAllocator(const NoClearAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

using KeptBytes = std::vector<std::uint8_t, NoClearAllocator<std::uint8_t>>;

class KeptBuffers {
public:
    // At most `keep` buffers of at most `max_bytes` each are kept.
    KeptBuffers(std::size_t keep, std::size_t max_bytes) : keep_(keep), max_bytes_(max_bytes) {}

    // A kept buffer of `size` bytes, or a new one; nothing in it is cleared.
    // Its bytes are what its last user left there: the taker writes every
    // byte it reads.
    KeptBytes take(std::size_t size);
    // Keeps `buffer` for a later take, or frees it.
    void give_back(KeptBytes buffer);

private:
    std::mutex mutex_;
    std::vector<KeptBytes> free_;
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
    KeptBytes bytes;
};

// Pictures' storage going round between a thread that writes pictures and
// the one that shows them: a picture is given back once shown and a later
// one is written into its memory, so that a stream of pictures touches no
// fresh pages once it runs.
class KeptPictures {
public:
    // At most `keep` pictures' storage is kept.
    explicit KeptPictures(std::size_t keep) : keep_(keep) { free_.reserve(keep); }

    // An empty picture (0 x 0, no pixels) over the storage given back last,
    // or a new one: only the room of its last use is kept.
    RgbaImage take();
    // Keeps `picture`'s storage for a later take, or frees it.
    void give_back(RgbaImage picture);

private:
    std::mutex mutex_;
    std::vector<RgbaImage> free_;
    std::size_t keep_;
};

// The buffers the picture encoders work in.
KeptBuffers& encode_buffers();

}  // namespace kivo
