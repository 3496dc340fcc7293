#include "editor/open_picture.hpp"

#include <sys/stat.h>

#include "core/atomic_file.hpp"
#include "core/image_codecs.hpp"
#include "core/log.hpp"
#include "core/move_aside.hpp"
#include "core/siphash.hpp"
#include "editor/layer_pictures.hpp"
#include "library/naming.hpp"
#include "library/text.hpp"

namespace kivo::editor {

namespace fs = std::filesystem;

namespace {

Result<RgbaImage> decode_bytes(std::string_view bytes) {
    return decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<RgbaImage> read_picture(const fs::path& path) {
    auto bytes = read_file(path, kMaxDecodedBytes);
    if (!bytes) return fail(std::move(bytes.error()));
    return decode_bytes(*bytes);
}

std::uint64_t fingerprint(std::string_view bytes) {
    return siphash13(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// Whether the picture and the original are the very files saved with the
// project. Companions of older saves name no files and are taken as they are.
bool same_save(const model::Project& project, const fs::path& picture, std::string_view original) {
    if (!project.saved) return true;
    if (fingerprint(original) != project.saved->original) return false;
    auto bytes = read_file(picture, kMaxDecodedBytes);
    return bytes && fingerprint(*bytes) == project.saved->picture;
}

struct Stored {
    model::Project project;
    RgbaImage original;
};

// The marks and the unedited picture, when both companions are whole and
// belong to the picture's last save. `stale` tells whole companions of another
// save (a stop between the renames of one save) from damaged ones.
std::optional<Stored> read_companions(const library::CompanionPaths& c, const fs::path& picture, bool& stale) {
    auto text = read_file(c.project, kMaxDecodedBytes);
    if (!text) return std::nullopt;
    auto original_bytes = read_file(c.original, kMaxDecodedBytes);
    if (!original_bytes) return std::nullopt;
    auto original = decode_bytes(*original_bytes);
    if (!original) return std::nullopt;
    auto project = model::Project::from_json(*text);
    if (!project) return std::nullopt;
    stale = !same_save(*project, picture, *original_bytes);
    if (stale) return std::nullopt;
    return Stored{std::move(*project), std::move(*original)};
}

bool present(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// True when the companion was there and now sits under its ".bak" name.
bool set_aside(const fs::path& companion) {
    if (!present(companion)) return false;
    const fs::path backup = companion.string() + ".bak";
    if (auto moved = move_aside(companion, backup); !moved) {
        log::target("kivo::editor")->warn("could not set aside {}: {}", companion.string(), moved.error().full());
        return false;
    }
    log::target("kivo::editor")->warn("{} could not be used; kept as {}", companion.string(), backup.string());
    return true;
}

}  // namespace

Result<Editor> open_library_picture(const fs::path& path, std::shared_ptr<Clipboard> clipboard) {
    const library::CompanionPaths companions = library::companion_paths(path);
    bool stale = false;
    if (auto stored = read_companions(companions, path, stale)) {
        Editor e(path, std::move(stored->original), std::move(stored->project), true, std::move(clipboard));
        // The canvas's first frame then only sends these to the graphics card.
        make_layer_pictures(e.annotations);
        return e;
    }

    auto picture = read_picture(path);
    if (!picture) return fail(std::move(picture.error()).context(fmt::format("cannot open {}", path.string())));
    const bool project_kept = set_aside(companions.project);
    const bool original_kept = set_aside(companions.original);
    Editor e(path, std::move(*picture), std::nullopt, false, std::move(clipboard));
    // The picture is the newest thing saved; its marks went with an earlier save.
    if (stale)
        e.notice = Notice::failed(fmt::format(
            "{} opened as last saved; its marks were from an earlier save and are kept aside (.bak)",
            library::file_name_text(path)));
    // Said once: the next opening finds no companions left to set aside.
    else if (project_kept || original_kept)
        e.notice = Notice::failed(fmt::format(
            "Couldn't read the marks of {}; opened without them, the old files kept as .bak",
            library::file_name_text(path)));
    return e;
}

ReadLibraryPicture PictureOpening::default_read() {
    return [clipboard = system_clipboard()](const fs::path& path) { return open_library_picture(path, clipboard); };
}

PictureOpening::PictureOpening(fs::path path, Waker wake, ReadLibraryPicture read) : path_(std::move(path)) {
    auto [sender, receiver] = channel<bool>();
    opened_ = std::move(receiver);
    // Said before the waker, so that the frame it asks for finds the result.
    worker_ = spawn("picture opening", [path = path_, wake = std::move(wake), read = std::move(read),
                                        sender = std::move(sender)]() mutable {
        auto opened = read(path);
        sender.send(true);
        wake.wake();
        return opened;
    });
}

std::optional<Result<Editor>> PictureOpening::take() {
    if (!worker_.joinable()) return std::nullopt;
    auto said = opened_.try_recv();
    if (!said && said.error() == TryRecvError::Empty) return std::nullopt;
    auto joined = worker_.join();
    if (!joined) return Result<Editor>(fail(std::move(joined.error())));
    return std::move(*joined);
}

void PictureOpening::join() {
    if (worker_.joinable()) (void)worker_.join();
}

}  // namespace kivo::editor
