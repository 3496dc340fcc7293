#pragma once
// Tables of JSON texts a record must refuse, each with the error it gives.

#include <string>
#include <string_view>

#include "core/json/record.hpp"

namespace kivo::test_support {

struct Refused {
    const char* text;
    const char* error;
};

// The error text reading `text` as a T gives, or "(read)" when it is read.
template <typename T>
std::string error_of(std::string_view text) {
    auto r = json::from_json<T>(text);
    return r ? std::string("(read)") : r.error().text();
}

}  // namespace kivo::test_support
