#include "editor/open_picture.hpp"

#include <sys/stat.h>

#include "core/atomic_file.hpp"
#include "core/image_codecs.hpp"
#include "core/log.hpp"
#include "core/move_aside.hpp"
#include "library/naming.hpp"

namespace kivo::editor {

namespace fs = std::filesystem;

namespace {

Result<RgbaImage> read_picture(const fs::path& path) {
    auto bytes = read_file(path, kMaxDecodedBytes);
    if (!bytes) return fail(std::move(bytes.error()));
    return decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

// The marks and the unedited picture, when both companions are whole.
std::optional<std::pair<model::Project, RgbaImage>> read_companions(const library::CompanionPaths& c) {
    auto text = read_file(c.project, kMaxDecodedBytes);
    if (!text) return std::nullopt;
    auto original = read_picture(c.original);
    if (!original) return std::nullopt;
    auto project = model::Project::from_json(*text);
    if (!project) return std::nullopt;
    return std::pair{std::move(*project), std::move(*original)};
}

bool present(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void set_aside(const fs::path& companion) {
    if (!present(companion)) return;
    const fs::path backup = companion.string() + ".bak";
    if (auto moved = move_aside(companion, backup); !moved)
        log::target("kivo::editor")->warn("could not set aside {}: {}", companion.string(), moved.error().full());
    else
        log::target("kivo::editor")->warn("{} could not be used; kept as {}", companion.string(), backup.string());
}

}  // namespace

Result<Editor> open_library_picture(const fs::path& path, std::shared_ptr<Clipboard> clipboard) {
    const library::CompanionPaths companions = library::companion_paths(path);
    if (auto stored = read_companions(companions))
        return Editor(path, std::move(stored->second), std::move(stored->first), true, std::move(clipboard));

    auto picture = read_picture(path);
    if (!picture) return fail(std::move(picture.error()).context(fmt::format("cannot open {}", path.string())));
    set_aside(companions.project);
    set_aside(companions.original);
    return Editor(path, std::move(*picture), std::nullopt, false, std::move(clipboard));
}

}  // namespace kivo::editor
