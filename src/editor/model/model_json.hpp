#pragma once
// JSON forms of the annotation records, for documents that hold them (the
// picture companion, guide steps whose picture was edited).

#include "core/json/record.hpp"
#include "editor/model/project.hpp"

namespace kivo::json {

template <>
struct Codec<editor::model::P> {
    static bool read(Reader& r, editor::model::P& v);
    static void write(Writer& w, const editor::model::P& v);
};

// {"Variant": {fields}}; an embedded picture is PNG in Base64.
template <>
struct Codec<editor::model::Kind> {
    static bool read(Reader& r, editor::model::Kind& v);
    static void write(Writer& w, const editor::model::Kind& v);
};

template <>
struct Codec<editor::model::Annotation> {
    static bool read(Reader& r, editor::model::Annotation& v);
    static void write(Writer& w, const editor::model::Annotation& v);
};

template <>
struct Codec<editor::model::Effects> {
    static bool read(Reader& r, editor::model::Effects& v);
    static void write(Writer& w, const editor::model::Effects& v);
};

template <>
struct Codec<editor::model::Project> {
    static bool read(Reader& r, editor::model::Project& v);
    static void write(Writer& w, const editor::model::Project& v);
};

}  // namespace kivo::json
