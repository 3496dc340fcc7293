/*
 * Tells the JSON reader how the manifest's records map onto their structs, and parses a manifest
 * with that. Each RecordOf specialization ties members to their JSON names and says how their
 * presence is treated; from_json starts at Latest, whose downloads are described by the
 * specializations above it.
 */
#include "update/latest.hpp"

#include "core/json/record.hpp"

namespace kivo::json {

using namespace kivo::update;

// The specializations stand before from_json at the end, since a template must be specialized
// before its first use.
template <>
struct RecordOf<Download> {
    static const RecordLayout<Download>& layout() {
        // A manifest without "sha256" still parses and leaves the string empty;
        // can_update_in_place then answers false, as it wants 64 digits.
        static constexpr Field<Download> f[] = {
            field<&Download::url>("url"),
            field<&Download::size>("size"),
            field<&Download::sha256>("sha256", Presence::Default),
        };
        static constexpr RecordLayout<Download> s{"struct Download", "struct Download with 3 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Downloads> {
    static const RecordLayout<Downloads>& layout() {
        static constexpr Field<Downloads> f[] = {
            field<&Downloads::macos>("macos", Presence::Optional),
            field<&Downloads::windows>("windows", Presence::Optional),
            field<&Downloads::linux>("linux", Presence::ObjectOnly),
        };
        static constexpr RecordLayout<Downloads> s{"struct Downloads", "struct Downloads with 2 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Latest> {
    static const RecordLayout<Latest>& layout() {
        static constexpr Field<Latest> f[] = {
            field<&Latest::version>("version"),
            field<&Latest::title>("title", Presence::Default),
            field<&Latest::downloads>("downloads", Presence::Default),
        };
        static constexpr RecordLayout<Latest> s{"struct Latest", "struct Latest with 3 elements", f};
        return s;
    }
};

}  // namespace kivo::json

namespace kivo::update {

Result<Latest> Latest::from_json(std::string_view text) { return json::from_json<Latest>(text); }

}  // namespace kivo::update
