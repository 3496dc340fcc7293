/*
 * Reads and writes a guide's style as JSON. Four tables give the enumerators their names, and one
 * layout lists the style's fields for read_record and write_record. The methods of Style only pass
 * on to the codec, so its header needs no more than forward declarations of the JSON reader and
 * writer.
 */
#include "guide/guide_style.hpp"

#include <cmath>

#include "guide/guide_json.hpp"

namespace kivo::json {

using namespace kivo::guide;

// The names stand in the order of the enumerators, one for each, here and in the three tables
// below; a new enumerator needs its name at the same position.
template <>
struct EnumOf<MarkerKind> {
    static constexpr std::array<std::string_view, 6> names{"ring", "dot", "pointer", "hand", "spotlight", "number"};
};
template <>
struct EnumOf<MarkerSize> {
    static constexpr std::array<std::string_view, 3> names{"small", "medium", "large"};
};
template <>
struct EnumOf<PageTheme> {
    static constexpr std::array<std::string_view, 3> names{"auto", "light", "dark"};
};
template <>
struct EnumOf<GuideQuality> {
    static constexpr std::array<std::string_view, 4> names{"small", "balanced", "sharp", "lossless"};
};

namespace {

// Reading takes the number as it comes, without a range check; loaded_style applies the limits.
// Writing replaces NaN or infinity by 4 in the text only, and the style itself keeps its value.
struct SecondsCodec {
    static bool read(Reader& r, float& v) { return r.read_f32(v); }
    static void write(Writer& w, float v) { w.f32(std::isfinite(v) ? v : Style{}.seconds); }
};

}  // namespace

// Every field has Presence::Default, so a text that lacks some of them still reads.
template <>
struct RecordOf<Style> {
    static const RecordLayout<Style>& layout() {
        static constexpr Field<Style> f[] = {
            field<&Style::marker>("marker", Presence::Default),
            field<&Style::color>("color", Presence::Default),
            field<&Style::size>("size", Presence::Default),
            field<&Style::seconds, SecondsCodec>("seconds", Presence::Default),
            field<&Style::autoplay>("autoplay", Presence::Default),
            field<&Style::loop>("loop", Presence::Default),
            field<&Style::theme>("theme", Presence::Default),
            field<&Style::branding>("branding", Presence::Default),
            field<&Style::quality>("quality", Presence::Default),
        };
        static constexpr RecordLayout<Style> s{"struct Style", "struct Style with 9 elements", f};
        return s;
    }
};

bool Codec<Style>::read(Reader& r, Style& v) { return read_record(r, RecordOf<Style>::layout(), v); }
void Codec<Style>::write(Writer& w, const Style& v) { write_record(w, RecordOf<Style>::layout(), v); }

}  // namespace kivo::json

namespace kivo::guide {

void Style::serialize_compact(std::string& out) const {
    json::Writer w(out, json::Layout::Compact);
    json::Codec<Style>::write(w, *this);
}

// Sets no layout of its own: the text takes the form the given writer was made with.
void Style::serialize_pretty(json::Writer& w) const { json::Codec<Style>::write(w, *this); }

bool Style::deserialize(json::Reader& r, Style& out) { return json::Codec<Style>::read(r, out); }

}  // namespace kivo::guide
