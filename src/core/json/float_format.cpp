/*
 * Formats a float in two steps: std::to_chars finds the shortest digits in scientific form, then
 * lay_out places the point, the padding zeros or the exponent around them. Float and double differ
 * in their bounds for plain notation.
 */
#include "core/json/float_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kivo::json {

namespace {

// `digits` is the shortest significand d1d2...dn and `exp10` the exponent of
// d1 (value = d1.d2...dn x 10^exp10). `max_plain` and `min_plain` bound the
// magnitudes written without an exponent.
std::string lay_out(bool negative, std::string_view digits, int exp10, int max_plain, int min_plain) {
    std::string out = negative ? "-" : "";
    const int length = static_cast<int>(digits.size());
    // For 1230 the digits 123 and exp10 3 give kk = 4 and k = 1, so one zero is appended and the
    // result is 1230.0.
    const int kk = exp10 + 1;  // 10^(kk-1) <= value < 10^kk
    const int k = kk - length;
    if (k >= 0 && kk <= max_plain) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_plain) {
        // The point falls inside the digits: 125 with kk = 2 becomes 12.5.
        out += digits.substr(0, kk);
        out += '.';
        out += digits.substr(kk);
    } else if (kk > min_plain && kk <= 0) {
        // For 0.05 the digit is 5 and kk is -1, so one zero goes between the point and the digit.
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

template <typename F>
std::string format_shortest(F value, int max_plain, int min_plain) {
    // Comparing with zero is true for negative zero as well, so the sign is asked for separately.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    const int exp10 = std::atoi(std::string(text.substr(e + 1)).c_str());
    return lay_out(negative, digits, exp10, max_plain, min_plain);
}

}  // namespace

std::string format_f32(float value) { return format_shortest(value, 13, -6); }
// With these bounds 1e15 has kk = 16 and is written out in full, while 1e16 keeps its exponent. At
// the small end 1e-5 is written as 0.00001 and 1e-6 stays 1e-6.
std::string format_f64(double value) { return format_shortest(value, 16, -5); }

}  // namespace kivo::json
