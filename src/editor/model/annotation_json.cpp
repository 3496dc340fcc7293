// Field declarations of the annotation records; reading and writing both
// follow them.

#include <span>
#include <utility>
#include <vector>

#include "core/base64.hpp"
#include "core/image_codecs.hpp"
#include "editor/model/model_json.hpp"
#include "editor/model/project_budget.hpp"

namespace kivo::json {

using namespace kivo::editor::model;

// The two read tables run in parallel and are longer than names, so an extra accepted spelling
// never changes what is written.
template <>
struct EnumOf<BlurStyle> {
    // Sits in the order of the enum's values: Pixelate is 0 and Gaussian is 1.
    static constexpr std::array<std::string_view, 2> names{"Pixelate", "Gaussian"};
    // "Redact" is the older name of Pixelate.
    static constexpr std::array<std::string_view, 3> read_names{"Pixelate", "Redact", "Gaussian"};
    // Entry i is the value for read_names[i]: "Redact" at index 1 gives 0, the same as Pixelate,
    // and "Gaussian" at index 2 gives 1. A new spelling needs an entry in both arrays at the same
    // place.
    static constexpr std::array<std::uint8_t, 3> read_values{0, 0, 1};
};

// There is no separate read table, so a stamp has a single spelling, and kStampShapeNames has to
// keep the order of the enum.
template <>
struct EnumOf<StampShape> {
    static constexpr auto names = kStampShapeNames;
};

namespace {

using Rgba4 = ArrayCodec<std::uint8_t, 4>;
using PointPair = ArrayCodec<P, 2, true>;

// Turns a refused budget request into a reader failure carrying the budget's own message, so
// callers can return false just as they do for malformed JSON.
bool take_share(Reader& r, const Result<void>& taken) {
    return taken ? true : r.fail_custom(taken.error().full());
}

// Within a project the pictures share its budget; outside one each may take
// the decode limit.
Result<RgbaImage> decode_embedded(std::span<const std::uint8_t> bytes) {
    // The budget is looked up through current() because a codec's read receives only the reader
    // and the target. Codec<Project>::read holds the budget while its fields are read.
    if (ProjectBudget* budget = ProjectBudget::current()) return decode_image_within(bytes, budget->pictures());
    return decode_image(bytes, kMaxDecodedBytes);
}

// The embedded picture: PNG (or any decodable format on reading) in Base64.
struct PictureCodec {
    // Text, bytes and pixels are produced in turn, and each step stops with its own error. The
    // target is assigned only after the last one succeeds, so a failed read leaves v as it was.
    static bool read(Reader& r, SharedImage& v) {
        std::string text;
        if (!r.read_string(text)) return false;
        auto bytes = base64::decode(text);
        if (!bytes) return r.fail_custom(bytes.error().full());
        auto image = decode_embedded(*bytes);
        if (!image) return r.fail_custom(image.error().full());
        v = std::make_shared<const RgbaImage>(std::move(*image));
        return true;
    }
    // This function has no result to return, so failures are recorded on the writer. The empty
    // string is still written so that the field has a value in the output.
    static void write(Writer& w, const SharedImage& v) {
        if (!v) {
            w.set_error(Error("the picture is missing"));
            w.string("");
            return;
        }
        // Pixels are always encoded afresh as PNG, so a picture that was read from another format
        // does not keep that format when saved.
        auto png = encode_png(*v);
        if (!png) {
            w.set_error(png.error());
            w.string("");
            return;
        }
        w.string(base64::encode(*png));
    }
};

// A list whose every element takes its share of the project's budget before
// it is read; outside a project nothing is counted.
template <typename T, Result<void> (*Take)(ProjectBudget&)>
struct CountedListCodec {
    // The share is taken once the reader reports another element but before that element is
    // parsed. A list that is too long therefore stops at the first element beyond the budget
    // instead of being built in full first. On failure v holds the elements read up to then.
    static bool read(Reader& r, std::vector<T>& v) {
        v.clear();
        ProjectBudget* budget = ProjectBudget::current();
        return r.read_seq("a sequence", [&](Reader::Seq& seq) {
            for (;;) {
                bool has = false;
                if (!r.next_element(seq, has)) return false;
                if (!has) return true;
                // Without a budget the left side is false and Take is not called, so the null
                // pointer is never dereferenced.
                if (budget && !take_share(r, Take(*budget))) return false;
                T item{};
                if (!Codec<T>::read(r, item)) return false;
                v.push_back(std::move(item));
            }
        });
    }
    // Writing takes nothing from the budget and goes through the ordinary list codec.
    static void write(Writer& w, const std::vector<T>& v) { Codec<std::vector<T>>::write(w, v); }
    // Reads into a plain vector and then replaces the whole Points. Other copies that shared the
    // old list keep it, and a failed read leaves v unchanged.
    static bool read(Reader& r, Points& v) {
        std::vector<T> list;
        if (!read(r, list)) return false;
        v = std::move(list);
        return true;
    }
    // Using list() rather than edit() reads the shared points without giving this copy a list of
    // its own.
    static void write(Writer& w, const Points& v) { write(w, v.list()); }
};

// CountedListCodec calls Take once per element, hence exactly one point each time. The wrapper
// also gives the budget call the plain function signature that the template parameter asks for.
Result<void> take_point(ProjectBudget& b) { return b.take_points(1); }
Result<void> take_mark(ProjectBudget& b) { return b.take_mark(); }
using PointList = CountedListCodec<P, take_point>;
using MarkList = CountedListCodec<Annotation, take_mark>;

// Negative zero passes too, because -0.0f == 0.0f. Nothing else is rounded: a very small turn
// still counts as a rotation.
bool rotation_is_zero(const Annotation& a) { return a.rotation == 0.0f; }

}  // namespace

// One table of names and member pointers serves both directions, so a field cannot be read under
// one name and written under another.
template <>
struct RecordOf<P> {
    static const RecordLayout<P>& layout() {
        static constexpr Field<P> f[] = {field<&P::x>("x"), field<&P::y>("y")};
        // Both the fields and the layout are static, so the returned reference stays valid after
        // the call. The element count in the text is written by hand and is not derived from f.
        static constexpr RecordLayout<P> s{"struct P", "struct P with 2 elements", f};
        return s;
    }
};

// Variants whose fields are the two corners a and b.
#define KIVO_TWO_POINT_VARIANT(V)                                                             \
    template <>                                                                               \
    struct RecordOf<Kind::V> {                                                                \
        static const RecordLayout<Kind::V>& layout() {                                            \
            static constexpr Field<Kind::V> f[] = {field<&Kind::V::a>("a"),                   \
                                                   field<&Kind::V::b>("b")};                  \
            static constexpr RecordLayout<Kind::V> s{"struct variant Kind::" #V,                \
                                                   "struct variant Kind::" #V " with 2 elements", f}; \
            return s;                                                                         \
        }                                                                                     \
    };
// Each use defines one RecordOf specialization, with #V putting the variant's name into the texts.
// Blur and Magnify also have corners a and b but carry further fields, so they are spelled out
// below instead.
KIVO_TWO_POINT_VARIANT(Arrow)
KIVO_TWO_POINT_VARIANT(Line)
KIVO_TWO_POINT_VARIANT(Rect)
KIVO_TWO_POINT_VARIANT(Ellipse)
KIVO_TWO_POINT_VARIANT(Spotlight)
#undef KIVO_TWO_POINT_VARIANT

template <>
struct RecordOf<Kind::Pen> {
    static const RecordLayout<Kind::Pen>& layout() {
        // PointList replaces the default list codec so that every point of a stroke is counted
        // against the project's budget.
        static constexpr Field<Kind::Pen> f[] = {field<&Kind::Pen::pts, PointList>("pts")};
        static constexpr RecordLayout<Kind::Pen> s{"struct variant Kind::Pen",
                                                 "struct variant Kind::Pen with 1 element", f};
        return s;
    }
};

template <>
struct RecordOf<Kind::Highlight> {
    static const RecordLayout<Kind::Highlight>& layout() {
        // Highlighter points use the same counted codec as pen points and so draw on the same
        // allowance.
        static constexpr Field<Kind::Highlight> f[] = {field<&Kind::Highlight::pts, PointList>("pts")};
        static constexpr RecordLayout<Kind::Highlight> s{
            "struct variant Kind::Highlight", "struct variant Kind::Highlight with 1 element", f};
        return s;
    }
};

template <>
struct RecordOf<Kind::Text> {
    static const RecordLayout<Kind::Text>& layout() {
        static constexpr Field<Kind::Text> f[] = {
            field<&Kind::Text::pos>("pos"),
            field<&Kind::Text::text>("text"),
            field<&Kind::Text::size>("size"),
            field<&Kind::Text::background>("background"),
        };
        static constexpr RecordLayout<Kind::Text> s{"struct variant Kind::Text",
                                                  "struct variant Kind::Text with 4 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Kind::Step> {
    static const RecordLayout<Kind::Step>& layout() {
        static constexpr Field<Kind::Step> f[] = {
            field<&Kind::Step::pos>("pos"),
            field<&Kind::Step::n>("n"),
            field<&Kind::Step::radius>("radius"),
        };
        static constexpr RecordLayout<Kind::Step> s{"struct variant Kind::Step",
                                                  "struct variant Kind::Step with 3 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Kind::Blur> {
    static const RecordLayout<Kind::Blur>& layout() {
        // The corners come first, then the two fields marked Presence::Default. Their member
        // initializers in Kind::Blur are Pixelate and 50.
        static constexpr Field<Kind::Blur> f[] = {
            field<&Kind::Blur::a>("a"),
            field<&Kind::Blur::b>("b"),
            field<&Kind::Blur::style>("style", Presence::Default),
            field<&Kind::Blur::strength>("strength", Presence::Default),
        };
        static constexpr RecordLayout<Kind::Blur> s{"struct variant Kind::Blur",
                                                  "struct variant Kind::Blur with 4 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Kind::Magnify> {
    static const RecordLayout<Kind::Magnify>& layout() {
        static constexpr Field<Kind::Magnify> f[] = {
            field<&Kind::Magnify::a>("a"),
            field<&Kind::Magnify::b>("b"),
            field<&Kind::Magnify::zoom>("zoom"),
        };
        static constexpr RecordLayout<Kind::Magnify> s{"struct variant Kind::Magnify",
                                                     "struct variant Kind::Magnify with 3 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Kind::Stamp> {
    static const RecordLayout<Kind::Stamp>& layout() {
        static constexpr Field<Kind::Stamp> f[] = {
            field<&Kind::Stamp::pos>("pos"),
            field<&Kind::Stamp::size>("size"),
            field<&Kind::Stamp::stamp>("stamp"),
        };
        static constexpr RecordLayout<Kind::Stamp> s{"struct variant Kind::Stamp",
                                                   "struct variant Kind::Stamp with 3 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Kind::Fill> {
    static const RecordLayout<Kind::Fill>& layout() {
        // The area is a std::array of two points, so it takes the fixed-size PointPair codec and
        // not the counted list used for strokes.
        static constexpr Field<Kind::Fill> f[] = {
            field<&Kind::Fill::seed>("seed"),
            field<&Kind::Fill::tolerance>("tolerance"),
            field<&Kind::Fill::area, PointPair>("area"),
        };
        static constexpr RecordLayout<Kind::Fill> s{"struct variant Kind::Fill",
                                                  "struct variant Kind::Fill with 3 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Kind::Image> {
    static const RecordLayout<Kind::Image>& layout() {
        // Position and size are plain numbers, while PictureCodec carries the pixels inside the
        // JSON as Base64 text. This makes it the one mark whose writing can fail on encoding.
        static constexpr Field<Kind::Image> f[] = {
            field<&Kind::Image::pos>("pos"),
            field<&Kind::Image::w>("w"),
            field<&Kind::Image::h>("h"),
            field<&Kind::Image::img, PictureCodec>("img"),
        };
        static constexpr RecordLayout<Kind::Image> s{"struct variant Kind::Image",
                                                   "struct variant Kind::Image with 4 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Annotation> {
    static const RecordLayout<Annotation>& layout() {
        // The kind is nested under its own key, and what all marks share stands beside it.
        // Rotation is marked Presence::Default and comes with the test for an upright mark.
        static constexpr Field<Annotation> f[] = {
            field<&Annotation::kind>("kind"),
            field<&Annotation::color, Rgba4>("color"),
            field<&Annotation::width>("width"),
            field<&Annotation::filled>("filled"),
            field<&Annotation::rotation>("rotation", Presence::Default, rotation_is_zero),
        };
        static constexpr RecordLayout<Annotation> s{"struct Annotation",
                                                  "struct Annotation with 5 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Effects> {
    static const RecordLayout<Effects>& layout() {
        static constexpr Field<Effects> f[] = {
            field<&Effects::border_width>("border_width"),
            field<&Effects::border_color, Rgba4>("border_color"),
            field<&Effects::shadow>("shadow"),
        };
        static constexpr RecordLayout<Effects> s{"struct Effects", "struct Effects with 3 elements", f};
        return s;
    }
};

template <>
struct RecordOf<SavedFiles> {
    static const RecordLayout<SavedFiles>& layout() {
        static constexpr Field<SavedFiles> f[] = {
            field<&SavedFiles::picture>("picture"),
            field<&SavedFiles::original>("original"),
        };
        static constexpr RecordLayout<SavedFiles> s{"struct SavedFiles", "struct SavedFiles with 2 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Project> {
    static const RecordLayout<Project>& layout() {
        // MarkList charges each annotation to the budget before reading it. The test given for
        // saved is true when the project holds no saved files.
        static constexpr Field<Project> f[] = {
            field<&Project::annotations, MarkList>("annotations"),
            field<&Project::effects>("effects"),
            field<&Project::next_step>("next_step"),
            field<&Project::saved>("saved", Presence::Default, [](const Project& p) { return !p.saved; }),
        };
        static constexpr RecordLayout<Project> s{"struct Project", "struct Project with 3 elements", f};
        return s;
    }
};

namespace {

template <std::size_t I>
bool read_variant_value(Reader& r, Kind& k) {
    using V = std::variant_alternative_t<I, Kind::Variant>;
    // The braces start the value from its member initializers.
    V value{};
    if (!read_record(r, RecordOf<V>::layout(), value)) return false;
    k.v = std::move(value);
    return true;
}

// Builds one function pointer per variant index at compile time, which lets a tag known only at
// run time select a reader for a concrete type.
template <std::size_t... I>
constexpr auto make_variant_readers(std::index_sequence<I...>) {
    return std::array<bool (*)(Reader&, Kind&), sizeof...(I)>{&read_variant_value<I>...};
}
// Entry 8, for example, reads a Kind::Blur. The entries follow Kind::Variant while the tag comes
// from Kind::names(), so those two orders must agree.
constexpr auto kVariantReaders = make_variant_readers(std::make_index_sequence<Kind::kCount>{});

}  // namespace

bool Codec<P>::read(Reader& r, P& v) { return read_record(r, RecordOf<P>::layout(), v); }
void Codec<P>::write(Writer& w, const P& v) { write_record(w, RecordOf<P>::layout(), v); }

// A kind is an object with one key: the key names the variant and its value holds the fields, as
// in {"Line":{"a":...,"b":...}}. The name's position in Kind::names() becomes the tag.
bool Codec<Kind>::read(Reader& r, Kind& v) {
    return r.read_enum([&](Reader::VariantForm form) {
        std::size_t tag = 0;
        if (!r.read_variant(Kind::names(), tag)) return false;
        // Every variant has fields, so a bare name cannot stand for one.
        if (form == Reader::VariantForm::Name) return r.invalid_type("unit variant", "struct variant");
        // The colon has to be consumed before the fields can be read, and the && skips the variant
        // reader if it is absent.
        return r.read_colon() && kVariantReaders[tag](r, v);
    });
}

// Mirrors the read: the key comes from the variant's index, and std::visit picks the layout of
// that same alternative.
void Codec<Kind>::write(Writer& w, const Kind& v) {
    w.begin_object();
    w.key(v.name());
    std::visit([&](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        // RecordOf is specialized for the bare struct types, so V has const and the reference
        // removed first.
        write_record(w, RecordOf<V>::layout(), variant);
    }, v.v);
    w.end_object();
}

bool Codec<Annotation>::read(Reader& r, Annotation& v) { return read_record(r, RecordOf<Annotation>::layout(), v); }
void Codec<Annotation>::write(Writer& w, const Annotation& v) { write_record(w, RecordOf<Annotation>::layout(), v); }
bool Codec<Effects>::read(Reader& r, Effects& v) { return read_record(r, RecordOf<Effects>::layout(), v); }
void Codec<Effects>::write(Writer& w, const Effects& v) { write_record(w, RecordOf<Effects>::layout(), v); }
bool Codec<Project>::read(Reader& r, Project& v) {
    // Never named again, but it must live until read_record returns: the list and picture codecs
    // reach it through ProjectBudget::current(). An annotation read on its own creates no budget.
    ProjectBudget budget;
    return read_record(r, RecordOf<Project>::layout(), v);
}
void Codec<Project>::write(Writer& w, const Project& v) { write_record(w, RecordOf<Project>::layout(), v); }

}  // namespace kivo::json

namespace kivo::editor::model {

Result<void> Annotation::serialize_compact(std::string& out) const {
    return json::append_json(out, *this, json::Layout::Compact);
}

Result<void> Project::serialize_compact(std::string& out) const {
    return json::append_json(out, *this, json::Layout::Compact);
}

// Goes through Codec<Project>::read, so text parsed here is held to the project budget.
Result<Project> Project::from_json(std::string_view text) { return json::from_json<Project>(text); }

}  // namespace kivo::editor::model
