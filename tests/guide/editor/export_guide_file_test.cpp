/*
 * Checks exporting a guide to a packed file in two ways: export_guide_file called directly with a
 * stop flag and a progress callback, and GuideFileExport, whose news is collected with take(). The
 * target stands alone in a temporary folder, so listing that folder reveals anything left behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "core/atomic_file.hpp"
#include "guide/editor/export_guide_file.hpp"
#include "guide/guide_fixtures.hpp"
#include "guide/packed_file.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide::editor {
namespace {

namespace fs = std::filesystem;
using guide::test::make_step;
using guide::test::solid_shot;

// The colours run from 0xff000000 to 0xff000003, so the four pictures are distinct and none can be
// shared.
GuideDoc four_pictures() {
    GuideDoc doc;
    doc.title = "Four";
    for (std::uint32_t i = 0; i < 4; ++i) doc.steps.push_back(make_step(solid_shot(0xff000000u + i), "step"));
    return doc;
}

// The order is whatever the directory gives, so compare only lists of at most one entry.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    return out;
}

// Stopped after two of its four pictures, the export leaves neither the file
// nor its partial file, and says so.
TEST(GuideFileExporting, CancelledHalfWayLeavesNothing) {
    test_support::TempDir dir;
    const fs::path target = dir.path() / "four.kivoguide";
    std::atomic<bool> stop{false};
    std::vector<std::size_t> heard;
    const Notice end = export_guide_file(target, four_pictures(), stop, [&](GuideExportProgress p) {
        heard.push_back(p.done);
        EXPECT_EQ(p.total, 4u);
        // Set from inside the second report, the flag must be seen before a third picture is
        // reported.
        if (p.done == 2) stop = true;
    });
    EXPECT_EQ(end.text, "Export of four.kivoguide cancelled");
    EXPECT_EQ(heard, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{}) << "no file and no partial file";
}

// On its worker the export tells its progress and its end; the file opens again.
TEST(GuideFileExporting, TheWorkerWritesTheWholeGuide) {
    test_support::TempDir dir;
    const fs::path target = dir.path() / "four.kivoguide";
    // Atomic because the callback may run on the export's thread while the test reads the count.
    std::atomic<int> wakes{0};
    GuideFileExport job(target, four_pictures(), Waker([&](std::chrono::milliseconds) { ++wakes; }));
    std::optional<GuideExportNews> end;
    ASSERT_TRUE(test_support::wait_until([&] {
        // Each poll drains what is waiting. The finishing news is moved out because take() hands
        // it over only once.
        while (auto news = job.take()) {
            if (!news->finished) {
                EXPECT_TRUE(news->notice.text.starts_with("Exporting four.kivoguide: picture ")) << news->notice.text;
                continue;
            }
            end = std::move(news);
            return true;
        }
        return false;
    }));
    EXPECT_EQ(end->notice.text, "Saved four.kivoguide \u2014 it opens in Kivo with Open image\u2026");
    EXPECT_GE(wakes, 1);
    auto doc = read_guide_file(target, PictureLimit{});
    ASSERT_TRUE(doc) << doc.error().full();
    EXPECT_EQ(doc->steps.size(), 4u);
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"four.kivoguide"});
}

}  // namespace
}  // namespace kivo::guide::editor
