/*
 * Declares the codecs through which styles, actions, steps and whole guides are read and written
 * as JSON. Sources that convert these types need the declarations in view before the first use, or
 * the general Codec template would be chosen.
 */
#pragma once
// JSON forms of the guide records, for documents that hold them.

#include "core/json/record.hpp"
#include "guide/guide_file.hpp"
#include "guide/guide_style.hpp"

namespace kivo::json {

template <>
struct Codec<guide::Style> {
    static bool read(Reader& r, guide::Style& v);
    static void write(Writer& w, const guide::Style& v);
};

template <>
struct Codec<guide::Action> {
    static bool read(Reader& r, guide::Action& v);
    static void write(Writer& w, const guide::Action& v);
};

template <>
struct Codec<guide::StepFile> {
    static bool read(Reader& r, guide::StepFile& v);
    static void write(Writer& w, const guide::StepFile& v);
};

template <>
struct Codec<guide::GuideFile> {
    static bool read(Reader& r, guide::GuideFile& v);
    static void write(Writer& w, const guide::GuideFile& v);
};

}  // namespace kivo::json
