/*
 * Describes to the JSON code how settings are stored as text, and builds their defaults. The name
 * tables spell the enum values, the layouts tie each key to a member, and the path codec checks
 * the save folder when read and its encoding when written. The conversion methods of Settings at
 * the end only hand over to the generic record code, which works from these descriptions.
 */
#include "config/settings.hpp"

#include <array>

#include "core/json/record.hpp"
#include "core/utf8.hpp"
#include "guide/guide_json.hpp"
#include "platform/folders.hpp"

namespace kivo::json {

using namespace kivo::config;

// The names stand in the order of the enumerators in settings.hpp; keep the two orders the same,
// here and in the tables below.
template <>
struct EnumOf<ImageFormat> {
    static constexpr std::array<std::string_view, 2> names{"Png", "Jpeg"};
};
template <>
struct EnumOf<VideoFormat> {
    static constexpr std::array<std::string_view, 2> names{"Mp4", "Gif"};
};
template <>
struct EnumOf<GifQuality> {
    static constexpr std::array<std::string_view, 3> names{"Small", "Balanced", "High"};
};
template <>
struct EnumOf<CaptureAction> {
    // Built at compile time from kCaptureActions, so the stored names cannot drift from that
    // table. Index i is the enumerator's value, as in info(): names[1] is "FullScreen".
    static constexpr std::array<std::string_view, kCaptureActionCount> names = [] {
        std::array<std::string_view, kCaptureActionCount> n{};
        for (std::size_t i = 0; i < kCaptureActionCount; ++i) n[i] = kCaptureActions[i].name;
        return n;
    }();
};

namespace {

// Captures are written into the save folder and the start-up sweep cleans it:
// a folder that would be the current one of whatever process reads it, or the
// whole file system, is never one.
const char* unusable_save_folder(const std::filesystem::path& path) {
    // An empty path is also relative, so it is tested first to get its own message.
    if (path.empty()) return "the save folder cannot be empty";
    if (path.is_relative()) return "the save folder must be an absolute path";
    // The test works on the text alone: "/tmp/.." normalizes to "/", which has nothing left after
    // its root. Links on the disk are not followed.
    if (path.lexically_normal().relative_path().empty()) return "the save folder cannot be the root folder";
    return nullptr;
}

// A path is stored as its text, which must be UTF-8 to be written.
struct PathCodec {
    static bool read(Reader& r, std::filesystem::path& v) {
        std::string text;
        if (!r.read_string(text)) return false;
        // The system would see the path end at the NUL: a different folder than the one written.
        if (text.find('\0') != std::string::npos) return r.fail_custom("a path cannot hold a NUL character");
        std::filesystem::path path(text);
        if (const char* problem = unusable_save_folder(path)) return r.fail_custom(problem);
        // Assigned only once every check has passed, so a refused path leaves the member as it
        // was.
        v = std::move(path);
        return true;
    }
    static void write(Writer& w, const std::filesystem::path& v) {
        const std::string text = v.native();
        // A Linux path may hold any bytes but NUL, so a folder name in another encoding, such as a
        // lone 0xE9 byte, has to be reported here.
        if (!is_utf8(text)) w.set_error(Error("path contains invalid UTF-8 characters"));
        w.string(text);
    }
};

}  // namespace

template <>
struct RecordOf<GuideSettings> {
    static const RecordLayout<GuideSettings>& layout() {
        static constexpr Field<GuideSettings> f[] = {
            field<&GuideSettings::style>("style", Presence::Default),
            field<&GuideSettings::record_typing>("record_typing", Presence::Default),
            field<&GuideSettings::typed_text_in_captions>("typed_text_in_captions", Presence::Default),
            field<&GuideSettings::record_keys>("record_keys", Presence::Default),
        };
        // The number in the text is written by hand: a field added above needs it raised too.
        static constexpr RecordLayout<GuideSettings> s{"struct GuideSettings",
                                                     "struct GuideSettings with 4 elements", f};
        return s;
    }
};

template <>
struct RecordOf<Settings> {
    static const RecordLayout<Settings>& layout() {
        static constexpr auto D = Presence::Default;
        // Every key may be absent. The salvage code depends on this, as it reads documents that
        // hold a single member; a required field here would make all of its trials fail.
        static constexpr Field<Settings> f[] = {
            field<&Settings::save_dir, PathCodec>("save_dir", D),
            field<&Settings::image_format>("image_format", D),
            field<&Settings::copy_after_capture>("copy_after_capture", D),
            field<&Settings::open_editor_after_capture>("open_editor_after_capture", D),
            field<&Settings::focus_after_capture>("focus_after_capture", D),
            field<&Settings::delay_secs>("delay_secs", D),
            field<&Settings::video_format>("video_format", D),
            field<&Settings::video_fps>("video_fps", D),
            field<&Settings::video_max_width>("video_max_width", D),
            field<&Settings::gif_quality>("gif_quality", D),
            field<&Settings::highlight_cursor>("highlight_cursor", D),
            field<&Settings::launch_at_login>("launch_at_login", D),
            field<&Settings::permissions_prompt_shown>("permissions_prompt_shown", D),
            field<&Settings::screen_access_probed>("screen_access_probed", D),
            field<&Settings::shortcuts>("shortcuts", D),
            field<&Settings::guide>("guide", D),
            field<&Settings::check_for_updates>("check_for_updates", D),
            field<&Settings::dismissed_update>("dismissed_update", D),
            field<&Settings::editor_tool>("editor_tool", D),
        };
        // The function supplies the defaults because a plain Settings{} has an empty save folder
        // and no shortcuts.
        static constexpr RecordLayout<Settings> s{"struct Settings", "struct Settings with 19 elements", f,
                                                &default_settings};
        return s;
    }
};

}  // namespace kivo::json

namespace kivo::config {

Shortcuts default_shortcuts() {
    Shortcuts map;
    for (CaptureAction action : kAllCaptureActions) map.emplace(action, std::string(info(action).default_shortcut));
    return map;
}

std::filesystem::path default_save_dir() {
    // The argument of value_or is evaluated first, so the home folder is looked up even when the
    // Pictures folder is known.
    std::filesystem::path base = platform::pictures_dir().value_or(platform::home_dir().value_or("."));
    return base / "Kivo";
}

Settings default_settings() {
    Settings s;
    // Only these two are computed at run time; the other members keep the initializers of their
    // declarations.
    s.save_dir = default_save_dir();
    s.shortcuts = default_shortcuts();
    return s;
}

Result<std::string> Settings::to_json() const { return json::to_json(*this, json::Layout::Compact); }
Result<std::string> Settings::to_json_pretty() const { return json::to_json(*this, json::Layout::Pretty); }
// One refused value fails the whole text; load_settings_from then tries salvage_settings on it.
Result<Settings> Settings::from_json(std::string_view text) { return json::from_json<Settings>(text); }

}  // namespace kivo::config
