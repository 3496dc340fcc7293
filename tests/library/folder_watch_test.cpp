#include "library/folder_watch.hpp"

#include <atomic>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::library {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::wait_until;

void write(const fs::path& path) { std::ofstream(path) << "a picture"; }

// A watch of `folder` whose wakes are counted; `on_wake` runs on the watch's
// thread at each.
struct Watched {
    explicit Watched(const fs::path& folder, std::function<void(FolderWatch&)> on_wake = {})
        : watch(FolderWatch::start(folder, Waker([this, on_wake](std::chrono::milliseconds) {
                                       ++wakes;
                                       if (on_wake) on_wake(*watch);
                                   }))) {}

    std::atomic<int> wakes{0};
    std::unique_ptr<FolderWatch> watch;
};

// Each way a file comes or goes wakes the UI once; taken, the change is gone
// until the next one.
TEST(FolderWatch, EachWayAFileComesOrGoesWakesOnceUntilTaken) {
    TempDir dir;
    const fs::path folder = dir / "Kivo", elsewhere = dir / "elsewhere";
    fs::create_directories(folder);
    fs::create_directories(elsewhere);
    write(elsewhere / "b.png");
    Watched w(folder);
    EXPECT_FALSE(w.watch->changed());

    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"written in place", [&] { write(folder / "a.png"); }},
        {"renamed in from elsewhere", [&] { fs::rename(elsewhere / "b.png", folder / "b.png"); }},
        {"renamed out", [&] { fs::rename(folder / "a.png", elsewhere / "a.png"); }},
        {"removed", [&] { fs::remove(folder / "b.png"); }},
    };
    int expected = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ++expected;
        ASSERT_TRUE(wait_until([&] { return w.wakes == expected; }));
        EXPECT_TRUE(w.watch->take_change());
        EXPECT_FALSE(w.watch->take_change());
    }
    w.watch.reset();
    EXPECT_EQ(w.wakes, expected) << "a wake without a change";
}

// However many files land before the UI lists the folder, it is woken once.
TEST(FolderWatch, ABurstOfFilesWakesOnce) {
    TempDir dir;
    Watched w(dir.path());
    for (int i = 0; i < 200; ++i) write(dir / ("shot " + std::to_string(i) + ".png"));
    ASSERT_TRUE(wait_until([&] { return w.wakes >= 1; }));
    w.watch.reset();  // the thread has ended: no wake can come later
    EXPECT_EQ(w.wakes, 1);
}

// Kivo's part files and temporaries, and folders, are never listed: even a UI
// that takes each change at once is woken only by the picture written last.
TEST(FolderWatch, FilesThatAreNeverListedWakeNothing) {
    TempDir dir;
    Watched w(dir.path(), [](FolderWatch& watch) { (void)watch.take_change(); });
    write(dir / ".Kivo 2024-05-01 at 10.00.00.png.part");
    write(dir / "settings.json.tmp");
    write(dir / "notes.txt");
    fs::create_directory(dir / ".kivo");
    write(dir / ".kivo" / "a.png");  // companions live below the folder
    fs::create_directory(dir / "folder.png");
    fs::rename(dir / "folder.png", dir / "moved.png");
    fs::remove(dir / "moved.png");
    write(dir / "the picture.png");
    ASSERT_TRUE(wait_until([&] { return w.wakes >= 1; }));
    w.watch.reset();
    EXPECT_EQ(w.wakes, 1);
}

// A missing folder is waited for, watched once it is made, and waited for
// again when it goes. The watch logs where it sits after it has woken the
// UI, so a change taken after that line is every change before it.
TEST(FolderWatch, AMissingFolderIsWatchedOnceMadeAndAgainAfterItGoes) {
    log::init_with_filter("kivo=debug");
    test_support::LogCapture log{"kivo::library"};
    TempDir dir;
    const fs::path folder = dir / "a" / "b" / "Kivo";
    const auto placements = [&](const std::string& text) {
        int n = 0;
        const std::string all = log.text();
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    };
    const std::string watching = "watching " + folder.string() + "\n";
    const std::string waiting = folder.string() + " is missing: waiting for it in ";

    Watched w(folder);
    EXPECT_EQ(placements(waiting + dir.path().string() + "\n"), 1) << log.text();

    fs::create_directories(folder);
    ASSERT_TRUE(wait_until([&] { return placements(watching) == 1; })) << log.text();
    EXPECT_TRUE(w.watch->take_change()) << "the folder came with whatever it holds";
    write(folder / "a.png");
    ASSERT_TRUE(wait_until([&] { return w.watch->take_change(); }));

    fs::remove_all(dir / "a");
    ASSERT_TRUE(wait_until([&] { return placements(waiting + dir.path().string() + "\n") == 2; })) << log.text();
    EXPECT_TRUE(w.watch->take_change()) << "the folder went with its files";

    fs::create_directories(folder);
    ASSERT_TRUE(wait_until([&] { return placements(watching) == 2; })) << log.text();
    EXPECT_TRUE(w.watch->take_change());
    write(folder / "b.png");
    EXPECT_TRUE(wait_until([&] { return w.watch->take_change(); }));
}

}  // namespace
}  // namespace kivo::library
