#include "guide/editor/open_guide_file.hpp"

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/utf8.hpp"
#include "guide/packed_file.hpp"
#include "library/naming.hpp"

namespace kivo::guide::editor {

namespace fs = std::filesystem;

namespace {

Result<GuideDoc> read_guide_file(const fs::path& file) {
    auto bytes = read_file(file, kMaxGuideFileBytes);
    if (!bytes) return fail(std::move(bytes.error()).context(fmt::format("reading {}", file.string())));
    return read_packed_guide(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

}  // namespace

OpenedGuideFile open_guide_file(const fs::path& file, const fs::path& save_dir, Waker waker) {
    auto doc = read_guide_file(file);
    if (!doc) {
        return {nullptr, fmt::format("Cannot open {}: {}", utf8_lossy(file.filename().native()), doc.error().full())};
    }
    const std::size_t steps = doc->steps.size();
    const fs::path page = library::unique_capture_path(save_dir, "html");
    auto editor = std::make_unique<GuideEditor>(std::move(waker), page, std::move(*doc));
    // Eight large pictures take seconds to write: the guide's save worker
    // writes its page and copy while it is open, and says when that failed.
    // A folder that would not even take the reserved name fails here.
    std::error_code ec;
    if (fs::exists(page, ec)) {
        editor->start_save();
    } else if (auto saved = editor->save_now(); !saved) {
        library::release_reservation(page);
        return {nullptr, fmt::format("Could not save the guide: {}", saved.error().full())};
    }
    return {std::move(editor),
            fmt::format("Guide opened: {} step{} \u2014 it is in your library now", steps, steps == 1 ? "" : "s")};
}

}  // namespace kivo::guide::editor
