#pragma once
// SHA-256 fed in pieces, so large files are never held in memory whole.

#include <memory>
#include <string>
#include <string_view>

namespace kivo::update {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::string_view bytes);
    // 64 lower-case hexadecimal digits; the digest is then spent.
    std::string hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// True for the same digest, letters in either case.
bool same_digest(std::string_view a, std::string_view b);

}  // namespace kivo::update
