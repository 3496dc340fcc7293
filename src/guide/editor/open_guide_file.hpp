#pragma once
// Opening an editable guide file (".kivoguide"): the guide is read and
// checked whole, then copied into the save folder under a fresh page name
// and its save started at once on the guide's save worker, so it becomes a
// new guide of the library. The file that was opened is never written.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/waker.hpp"
#include "guide/editor/guide_editor.hpp"

namespace kivo::guide::editor {

// Guide files larger than this are refused before reading.
inline constexpr std::uint64_t kMaxGuideFileBytes = 1ull << 30;

struct OpenedGuideFile {
    std::unique_ptr<GuideEditor> editor;  // none when the file was refused or could not be saved
    std::string notice;                   // what to tell the user either way
};

// A refused file leaves nothing behind: the page name is taken only once the
// guide was read whole.
OpenedGuideFile open_guide_file(const std::filesystem::path& file, const std::filesystem::path& save_dir,
                                Waker waker);

}  // namespace kivo::guide::editor
