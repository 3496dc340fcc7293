/*
 * Turns bytes into base64 text and back. The encoder takes three bytes at a time and pads what is
 * left over; the decoder first checks symbols and lengths, then shifts six bits a symbol through
 * an accumulator and takes a byte out whenever eight are there. Both rest on one alphabet, from
 * which the decoder's reverse table is built at compile time.
 */
#include "core/base64.hpp"

#include <array>

namespace kivo::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Entries stay -1 for bytes outside the alphabet, "=" included, which is how decode spots a
// misplaced pad.
constexpr std::array<std::int8_t, 256> make_values() {
    std::array<std::int8_t, 256> v{};
    for (auto& x : v) x = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return v;
}
constexpr auto kValues = make_values();

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // One byte gives 8 bits, so the second symbol carries its last two and four zeros: 0x41
        // becomes "QQ==".
        const std::uint32_t n = bytes[i] << 16;
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

Result<std::vector<std::uint8_t>> decode(std::string_view text) {
    // The padding tells how many symbols of the last group carry data.
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    const std::size_t symbols = text.size() - pad;
    for (std::size_t i = 0; i < symbols; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (kValues[c] < 0) return fail("Invalid symbol {}, offset {}.", c, i);
    }
    // A lone symbol in the last group has 6 bits, too few for a byte.
    if (symbols % 4 == 1) return fail("Invalid input length: {}", symbols);
    if (text.size() % 4 != 0) return fail("Invalid padding");

    std::vector<std::uint8_t> out;
    out.reserve(symbols / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        acc = (acc << 6) | static_cast<std::uint32_t>(kValues[static_cast<unsigned char>(text[i])]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            // Keeps just the bits not yet written out, so the accumulator cannot overflow.
            acc &= (1u << bits) - 1;
        }
    }
    // What remains are the unused bits of the last symbol: "QQ==" leaves 0, while "QR==" leaves 1
    // and is refused. A nonzero rest means at least one symbol was read, so the index below is
    // valid.
    if (acc != 0) {
        const auto last = static_cast<unsigned char>(text[symbols - 1]);
        return fail("Invalid last symbol {}, offset {}.", last, symbols - 1);
    }
    return out;
}

}  // namespace kivo::base64
