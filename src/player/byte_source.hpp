#pragma once
// Random access to the bytes of a video: an open file, or bytes in memory
// (so that the readers can be fed without touching the disk).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/unique_fd.hpp"

namespace kivo::player {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t length() const = 0;
    // Fills `out` from `offset`; reaching the end before it is full is an error.
    virtual Result<void> read_exact(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class FileSource final : public ByteSource {
public:
    // Opens a regular file read-only, without blocking on a FIFO or device.
    static Result<std::unique_ptr<FileSource>> open(const std::filesystem::path& path);
    std::uint64_t length() const override { return length_; }
    Result<void> read_exact(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    FileSource(UniqueFd fd, std::uint64_t length) : fd_(std::move(fd)), length_(length) {}
    UniqueFd fd_;
    std::uint64_t length_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t length() const override { return bytes_.size(); }
    Result<void> read_exact(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace kivo::player
