/*
 * Converts guide records to and from JSON and settles the style of a loaded guide. Edits, steps
 * and the guide are described by field tables that read_record and write_record work through. An
 * action is coded by hand instead, because its "kind" decides which other members it has: reading
 * first collects the members as untyped content, then action_from picks the field table of that
 * kind and variant_from fills the variant. Writing needs no such detour and puts "kind" first.
 */
#include "guide/guide_file.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editor/model/model_json.hpp"
#include "guide/guide_json.hpp"

namespace kivo::json {

using namespace kivo::guide;

namespace {

// The order is part of the code: an action's name is found by its variant index, and the cases in
// action_from use the same numbers. The button names likewise follow the enumerators of
// MouseButton, which is cast to and from their positions.
constexpr std::array<std::string_view, 3> kActionKinds{"click", "type", "key"};
constexpr std::array<std::string_view, 3> kButtonNames{"left", "right", "middle"};

// ---- the fields of an action's variant, read from its set-aside members

bool button_from(Reader& r, const Content& c, MouseButton& out) {
    // A button may be a plain string or a map with one key and a null value, so "left" and
    // {"left": null} read alike. The name is checked before the value, so an unknown name is the
    // error reported when both are wrong.
    const Content* unit = nullptr;
    std::string_view name;
    if (c.type == Content::Type::String) {
        name = c.s;
    } else if (c.type == Content::Type::Map) {
        if (c.map.size() != 1) return r.invalid_value("map", "map with a single key");
        name = c.map[0].key;
        unit = &c.map[0].value;
    } else {
        return r.invalid_type(c.unexpected(), "string or map");
    }
    auto it = std::find(kButtonNames.begin(), kButtonNames.end(), name);
    if (it == kButtonNames.end()) return r.unknown_variant(name, kButtonNames);
    if (unit && unit->type != Content::Type::Null) return r.invalid_type(unit->unexpected(), "unit");
    out = static_cast<MouseButton>(it - kButtonNames.begin());
    return true;
}

// Accepts unsigned content up to 4294967295, so 5000000000 is refused instead of being cut to 32
// bits. I64 content is refused whatever its value.
bool u32_from(Reader& r, const Content& c, std::uint32_t& out) {
    if (c.type == Content::Type::U64) {
        if (c.u > 0xFFFFFFFFu) return r.invalid_value(unexpected_unsigned(c.u), "u32");
        out = static_cast<std::uint32_t>(c.u);
        return true;
    }
    if (c.type == Content::Type::I64) return r.invalid_value(unexpected_signed(c.i), "u32");
    return r.invalid_type(c.unexpected(), "u32");
}

bool string_from(Reader& r, const Content& c, std::string& out) {
    if (c.type != Content::Type::String) return r.invalid_type(c.unexpected(), "a string");
    out = c.s;
    return true;
}

bool opt_string_from(Reader& r, const Content& c, std::optional<std::string>& out) {
    if (c.type == Content::Type::Null) {
        out.reset();
        return true;
    }
    std::string s;
    if (!string_from(r, c, s)) return false;
    out = std::move(s);
    return true;
}

// One variant field read from content.
template <typename V>
struct ContentField {
    std::string_view name;
    bool optional;  // an absent member means none
    bool (*read)(Reader&, const Content&, V&);
};

// Fills one variant from either an object's members or an array's values; exactly one of the two
// pointers must be set, and `members` is used without a check when `values` is null. On failure
// `out` may be partly filled.
template <typename V, std::size_t N>
bool variant_from(Reader& r, const std::vector<Content::Member>* members,
                  const std::vector<Content>* values, const std::array<ContentField<V>, N>& fields,
                  std::string_view length_text, V& out) {
    if (values) {
        for (std::size_t i = 0; i < N; ++i) {
            // By position every field is needed, even an optional one: ["type", "abc"] leaves one
            // value for two fields and fails with length 1, while ["type", "abc", null] reads with
            // no closing key.
            if (i >= values->size()) return r.invalid_length(i, length_text);
            if (!fields[i].read(r, (*values)[i], out)) return false;
        }
        if (values->size() > N) {
            return r.invalid_length(values->size(),
                                    fmt::format("{} element{} in sequence", N, N == 1 ? "" : "s"));
        }
        return true;
    }
    std::array<bool, N> seen{};
    for (const auto& [key, value] : *members) {
        for (std::size_t i = 0; i < N; ++i) {
            // A member that matches no field is passed over without an error, whereas a known one
            // that comes twice is refused.
            if (fields[i].name != key) continue;
            if (seen[i]) return r.duplicate_field(fields[i].name);
            seen[i] = true;
            if (!fields[i].read(r, value, out)) return false;
        }
    }
    for (std::size_t i = 0; i < N; ++i)
        if (!seen[i] && !fields[i].optional) return r.missing_field(fields[i].name);
    return true;
}

const std::array<ContentField<Action::Click>, 2> kClickFields{{
    {"button", false, [](Reader& r, const Content& c, Action::Click& v) { return button_from(r, c, v.button); }},
    {"count", false, [](Reader& r, const Content& c, Action::Click& v) { return u32_from(r, c, v.count); }},
}};
const std::array<ContentField<Action::Type>, 2> kTypeFields{{
    {"text", false, [](Reader& r, const Content& c, Action::Type& v) { return string_from(r, c, v.text); }},
    {"then", true, [](Reader& r, const Content& c, Action::Type& v) { return opt_string_from(r, c, v.then); }},
}};
const std::array<ContentField<Action::Key>, 1> kKeyFields{{
    {"combo", false, [](Reader& r, const Content& c, Action::Key& v) { return string_from(r, c, v.combo); }},
}};

// Each case reads into a local variant and assigns it only on success, so a failed read leaves
// `out` as it was. The element counts in the texts leave out "kind", which was taken off before.
bool action_from(Reader& r, std::size_t kind, const std::vector<Content::Member>* members,
                 const std::vector<Content>* values, Action& out) {
    switch (kind) {
        case 0: {
            Action::Click v;
            if (!variant_from(r, members, values, kClickFields, "struct variant Action::Click with 2 elements", v))
                return false;
            out.v = v;
            return true;
        }
        case 1: {
            Action::Type v;
            if (!variant_from(r, members, values, kTypeFields, "struct variant Action::Type with 2 elements", v))
                return false;
            out.v = std::move(v);
            return true;
        }
        default: {
            Action::Key v;
            if (!variant_from(r, members, values, kKeyFields, "struct variant Action::Key with 1 element", v))
                return false;
            out.v = std::move(v);
            return true;
        }
    }
}

}  // namespace

// A marker whose coordinates cannot be written is written as no marker.
struct MarkerCodec {
    static bool read(Reader& r, std::optional<Marker>& v) { return Codec<std::optional<Marker>>::read(r, v); }
    static void write(Writer& w, const std::optional<Marker>& v) {
        // Both coordinates must be finite: a pair of 0.5 and NaN becomes null as a whole, not half
        // a marker.
        if (v && std::isfinite((*v)[0]) && std::isfinite((*v)[1])) Codec<Marker>::write(w, *v);
        else w.null();
    }
};

namespace {

// Conditions for leaving a member out when writing, used by the tables below: true means that it
// is skipped.
bool hidden_is_false(const StepFile& s) { return !s.marker_hidden; }
bool edit_is_absent(const StepFile& s) { return !s.edit; }
bool always(const GuideFile&) { return true; }

}  // namespace

// "kind" may stand anywhere in the object, so the other members are set
// aside until it was seen.
bool Codec<Action>::read(Reader& r, Action& v) {
    std::size_t kind = 0;
    bool have_kind = false;
    // Only one of these is filled: `members` by an object, `values` by an array. Both exclude
    // "kind".
    std::vector<Content::Member> members;
    std::vector<Content> values;
    auto on_map = [&](Reader::Map& map) {
        std::string key;
        for (;;) {
            bool has = false;
            if (!r.next_key(map, has)) return false;
            if (!has) break;
            if (!r.read_key(key)) return false;
            if (key == "kind") {
                // A second "kind" fails at its key, even if it would repeat the first value.
                if (have_kind) return r.duplicate_field("kind");
                if (!r.read_colon() || !r.read_variant(kActionKinds, kind)) return false;
                have_kind = true;
                continue;
            }
            Content value;
            if (!r.read_colon() || !r.read_content(value)) return false;
            members.push_back({std::move(key), std::move(value)});
        }
        if (!have_kind) return r.missing_field("kind");
        return true;
    };
    // In the array form the kind must come first and the fields follow in table order: ["click",
    // "left", 2] is a double click with the left button. An empty array counts as a missing
    // "kind".
    auto on_seq = [&](Reader::Seq& seq) {
        bool has = false;
        if (!r.next_element(seq, has)) return false;
        if (!has) return r.missing_field("kind");
        if (!r.read_variant(kActionKinds, kind)) return false;
        for (;;) {
            if (!r.next_element(seq, has)) return false;
            if (!has) return true;
            Content value;
            if (!r.read_content(value)) return false;
            values.push_back(std::move(value));
        }
    };
    // Any value other than an object or an array names what was found.
    bool seq_form = false;
    // The form is remembered in a flag because empty lists cannot tell it: {"kind": "key"} must
    // report the missing "combo", but ["key"] a wrong length.
    if (!r.read_struct("internally tagged enum Action",
                       [&](Reader::Seq& s) { seq_form = true; return on_seq(s); }, on_map))
        return false;
    // Errors in the fields take the position of the enclosing record.
    return action_from(r, kind, seq_form ? nullptr : &members, seq_form ? &values : nullptr, v);
}

void Codec<Action>::write(Writer& w, const Action& v) {
    w.begin_object();
    w.key("kind");
    w.string(kActionKinds[v.v.index()]);
    if (const auto* c = std::get_if<Action::Click>(&v.v)) {
        w.key("button");
        w.string(kButtonNames[static_cast<std::size_t>(c->button)]);
        w.key("count");
        w.u64(c->count);
    } else if (const auto* t = std::get_if<Action::Type>(&v.v)) {
        w.key("text");
        w.string(t->text);
        // Without a closing key the member is left out, which reading accepts because "then" is
        // marked optional in kTypeFields.
        if (t->then) {
            w.key("then");
            w.string(*t->then);
        }
    } else if (const auto* k = std::get_if<Action::Key>(&v.v)) {
        w.key("combo");
        w.string(k->combo);
    }
    w.end_object();
}

template <>
struct RecordOf<EditFile> {
    static const RecordLayout<EditFile>& layout() {
        static constexpr Field<EditFile> f[] = {
            field<&EditFile::original>("original"),
            field<&EditFile::project>("project"),
        };
        static constexpr RecordLayout<EditFile> s{"struct EditFile", "struct EditFile with 2 elements", f};
        return s;
    }
};

template <>
struct RecordOf<StepFile> {
    // The count in the layout's text has to follow the table when a field is added. Only
    // "marker_hidden" and "edit" have a condition for being left out, and "marker" goes through
    // MarkerCodec so that a coordinate without a JSON form cannot spoil the step.
    static const RecordLayout<StepFile>& layout() {
        static constexpr Field<StepFile> f[] = {
            field<&StepFile::shot>("shot"),
            field<&StepFile::action>("action"),
            field<&StepFile::marker, MarkerCodec>("marker", Presence::Optional),
            field<&StepFile::marker_hidden>("marker_hidden", Presence::Default, hidden_is_false),
            field<&StepFile::title>("title"),
            field<&StepFile::note>("note", Presence::Default),
            field<&StepFile::edit>("edit", Presence::Default, edit_is_absent),
        };
        static constexpr RecordLayout<StepFile> s{"struct StepFile", "struct StepFile with 7 elements", f};
        return s;
    }
};

template <>
struct RecordOf<GuideFile> {
    // "seconds" is taken from guides that hold it beside the style but skipped in writing, where
    // the style's own "seconds" carries the duration. Writing a record that was just read
    // therefore drops the outer value unless loaded_style has moved it into the style first.
    static const RecordLayout<GuideFile>& layout() {
        static constexpr Field<GuideFile> f[] = {
            field<&GuideFile::version>("version"),
            field<&GuideFile::title>("title"),
            field<&GuideFile::seconds>("seconds", Presence::Optional, always),
            field<&GuideFile::style>("style", Presence::Optional),
            field<&GuideFile::steps>("steps"),
        };
        static constexpr RecordLayout<GuideFile> s{"struct GuideFile", "struct GuideFile with 5 elements", f};
        return s;
    }
};

// These stand below the layouts because a specialization of RecordOf must be declared before the
// first use that would instantiate it.
bool Codec<StepFile>::read(Reader& r, StepFile& v) { return read_record(r, RecordOf<StepFile>::layout(), v); }
void Codec<StepFile>::write(Writer& w, const StepFile& v) { write_record(w, RecordOf<StepFile>::layout(), v); }
bool Codec<GuideFile>::read(Reader& r, GuideFile& v) { return read_record(r, RecordOf<GuideFile>::layout(), v); }
void Codec<GuideFile>::write(Writer& w, const GuideFile& v) { write_record(w, RecordOf<GuideFile>::layout(), v); }

}  // namespace kivo::json

namespace kivo::guide {

Result<GuideFile> GuideFile::from_json(std::string_view text) { return json::from_json<GuideFile>(text); }
Result<std::string> GuideFile::to_json_compact() const { return json::to_json(*this, json::Layout::Compact); }
Result<std::string> GuideFile::to_json_pretty() const { return json::to_json(*this, json::Layout::Pretty); }

Style loaded_style(const GuideFile& file) {
    Style style = file.style.value_or(Style{});
    // The outer "seconds" wins over the style's own, and the limits apply to whichever is used:
    // 0.5 beside a style of 4 gives 1, a style of 45 alone gives 30, and with neither the default
    // of 4 stays.
    style.seconds = std::clamp(file.seconds.value_or(style.seconds), 1.0f, 30.0f);
    return style;
}

// Shares MarkerCodec with the step table, so a marker has the same form in both texts.
void serialize_marker_field(json::Writer& w, const std::optional<Marker>& marker) {
    w.key("marker");
    json::MarkerCodec::write(w, marker);
}

}  // namespace kivo::guide
