// A background save is never left running behind the editor that started it.

#include <gtest/gtest.h>

#include <optional>

#include "core/image_codecs.hpp"
#include "editor/save_worker.hpp"
#include "library/naming.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::editor {
namespace {

namespace fs = std::filesystem;

// Dropping the editor (closing or deleting its picture) waits for the save it
// started: its picture is whole on disk by then, and nothing writes it later.
TEST(SaveThread, DroppingAnEditorWaitsForItsRunningSave) {
    test_support::TempDir dir;
    const fs::path path = dir.path() / "big.png";
    std::optional<Editor> e;
    e.emplace(path, RgbaImage::filled(2400, 1600, 0xFF336699), std::nullopt, false);
    start_background_save(*e, Waker{}, false);
    ASSERT_TRUE(e->save_job);
    e.reset();
    ASSERT_TRUE(fs::exists(path)) << "the save was left to run alone";
    EXPECT_TRUE(decode_png(test_support::read_bytes(path)));
    EXPECT_TRUE(fs::exists(library::companion_paths(path).original));
}

}  // namespace
}  // namespace kivo::editor
