/*
 * Wraps one OpenSSL digest context: the constructor starts it, add() feeds it pieces in order, and
 * hex() ends it and spells the result. same_digest() compares two such spellings.
 */
#include "update/sha256.hpp"

#include <algorithm>
#include <cctype>

#include <openssl/evp.h>

#include "core/fatal.hpp"

namespace kivo::update {

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    KIVO_CHECK(state_->ctx && EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) == 1, "SHA-256 could not start");
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

void Sha256::add(std::string_view bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->ctx, digest, &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte goes first: 0x3f gives "3", then "f".
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 15];
    }
    return out;
}

bool same_digest(std::string_view a, std::string_view b) {
    // Texts of different lengths are unequal. The unsigned char parameters keep bytes above 127
    // from reaching tolower as negative values.
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace kivo::update
