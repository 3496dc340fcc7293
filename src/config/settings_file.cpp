#include <sys/stat.h>

#include <cerrno>

#include "config/settings.hpp"
#include "config/settings_salvage.hpp"
#include "core/atomic_file.hpp"
#include "core/log.hpp"
#include "core/move_aside.hpp"
#include "platform/folders.hpp"

namespace kivo::config {

namespace {

// The file's own path with its extension "json" replaced by `extension`.
std::filesystem::path sibling(const std::filesystem::path& path, std::string_view extension) {
    std::filesystem::path p = path;
    p.replace_extension(extension);
    return p;
}

auto logger() { return log::target("kivo::config"); }

// "settings.json.bak" always holds the newest set-aside file; the one it held
// before keeps a numbered name, so that bad starts in a row never destroy the
// last good copy.
Result<void> move_aside(const std::filesystem::path& path) { return kivo::move_aside(path, sibling(path, "json.bak")); }

// One wrong value falls back alone. The file is still set aside, since the
// next save writes the defaults over the value the user may want back.
Settings keep_salvaged(const std::filesystem::path& path, const std::string& problem, SalvagedSettings salvaged) {
    std::string fields;
    for (const std::string& name : salvaged.defaulted) fields += (fields.empty() ? "" : ", ") + name;
    if (auto kept = move_aside(path); kept)
        logger()->warn("settings partly unreadable ({}); defaults used for {}, old file kept as settings.json.bak",
                       problem, fields);
    else
        logger()->warn("settings partly unreadable ({}); defaults used for {}, old file not kept: {}", problem,
                       fields, kept.error().full());
    return std::move(salvaged.settings);
}

Settings load_settings_from(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return default_settings();

    std::string problem;
    if (auto text = read_file(path, kRecordFileLimit); !text) {
        problem = text.error().full();
    } else if (auto settings = Settings::from_json(*text); !settings) {
        problem = settings.error().text();
        if (auto salvaged = salvage_settings(*text)) return keep_salvaged(path, problem, std::move(*salvaged));
    } else {
        return std::move(*settings);
    }
    // Moved aside rather than left in place, so that the next save cannot
    // destroy what the user may still want back.
    if (auto kept = move_aside(path); kept)
        logger()->warn("settings unreadable ({}); starting from defaults, old file kept as settings.json.bak", problem);
    else
        logger()->warn("settings unreadable ({}); starting from defaults, old file not kept: {}", problem,
                       kept.error().full());
    return default_settings();
}

void save_settings_to(const Settings& settings, const std::filesystem::path& path) {
    if (auto folder = platform::ensure_private_folder(path.parent_path()); !folder) {
        logger()->warn("failed to save settings: {}", folder.error().full());
        return;
    }
    auto text = settings.to_json_pretty();
    if (!text) {
        logger()->warn("failed to serialize settings: {}", text.error().text());
        return;
    }
    if (auto ok = write_file_atomic(path, *text, {.temporary = sibling(path, "json.tmp")}); !ok)
        logger()->warn("failed to save settings: {}", ok.error().full());
}

}  // namespace

std::optional<std::filesystem::path> settings_path() {
    auto dir = platform::config_dir();
    if (!dir) return std::nullopt;
    return *dir / "settings.json";
}

Settings Settings::load() {
    auto path = settings_path();
    if (!path) return default_settings();
    return load_settings_from(*path);
}

void Settings::save() const {
    if (auto path = settings_path()) save_settings_to(*this, *path);
}

}  // namespace kivo::config
