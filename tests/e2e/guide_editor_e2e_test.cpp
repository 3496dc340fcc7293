// A guide opened from the library strip in the real program: the steps list
// on the left shows its pictures, the middle the first step's; left alone,
// an open guide costs no processor time.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "core/atomic_file.hpp"
#include "guide/export/page.hpp"
#include "guide/guide_fixtures.hpp"
#include "guide/packed_file.hpp"
#include "kivo_fixture.hpp"
#include "library/naming.hpp"
#include "test_support/cpu_time.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;

class GuideEditorE2e : public KivoTest {
protected:
    // The pages in the save folder that hold something.
    std::vector<fs::path> pages() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(save_dir(), ec))
            if (e.path().extension() == ".html" && e.is_regular_file() && e.file_size() > 0) out.push_back(e.path());
        return out;
    }

    // Writes the three-step guide file and starts kivo with it; its page is
    // written and the guide open (a quit before that takes the page back).
    fs::path start_with_guide_file() {
        const fs::path file = home() / "three.kivoguide";
        const auto bytes = *guide::pack_guide_file(guide::test::three_step_guide());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        EXPECT_TRUE(start_kivo({file.string()}));
        const auto window = x11().wait_for_window("Kivo", kWindowTimeout);
        EXPECT_TRUE(window.has_value());
        EXPECT_TRUE(test_support::wait_until([&] { return !pages().empty(); }, kWindowTimeout)) << kivo_stderr();
        if (window) {
            EXPECT_TRUE(test_support::wait_until([&] { return red_pixels(*window, 0, window->width) > 0; },
                                                 kWindowTimeout))
                << "the opened guide is not shown" << kivo_stderr();
        }
        return file;
    }

    // Pixels of the step pictures' red inside the columns [x0, x1) of the window's middle band.
    int red_pixels(const TopLevel& w, int x0, int x1) {
        const RgbaImage screen = x11().grab();
        int found = 0;
        for (int y = w.y + 100; y < w.y + w.height - 200; y += 2)
            for (int x = w.x + x0; x < w.x + x1; x += 2) {
                const std::uint8_t* p = screen.pixels.data() + (std::size_t(y) * screen.width + std::size_t(x)) * 4;
                found += p[0] > 230 && p[1] < 30 && p[2] < 30;
            }
        return found;
    }
};

TEST_F(GuideEditorE2e, AGuideOpenedFromTheLibraryShowsItsStepsAndPicture) {
    // A first run makes the guide's page from a guide file and ends.
    start_with_guide_file();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(stop_kivo(), 0);

    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    const TopLevel w = *window;
    // Nothing red before the guide opens.
    ASSERT_EQ(red_pixels(w, 0, w.width), 0) << "see " << save_screenshot("before");
    // The library's newest tile is the guide.
    x11().click(w.x + 16 + 78, w.y + w.height - 168 + 10 + 34 + 8 + 50);
    // Its rows' thumbnails fill the 250-point list; the first step's picture
    // (red, like the second's) stands in the middle, left of the 280-point side panel.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return red_pixels(w, 12, 238) > 2000 && red_pixels(w, 260, w.width - 290) > 5000; }, kWindowTimeout))
        << "see " << save_screenshot("not-shown") << kivo_stderr();
    EXPECT_EQ(red_pixels(w, w.width - 280, w.width), 0) << "the side panel holds no picture";
    save_screenshot("guide-open");
    EXPECT_EQ(stop_kivo(), 0);
}

// The program ended during a guide's first save, after its editable copy and
// before its page: at the next start the guide is in the library again, its
// page written from the copy, and it opens with its steps.
TEST_F(GuideEditorE2e, AGuideWhosePageWasNeverWrittenIsInTheLibraryAtStart) {
    fs::create_directories(save_dir());
    const fs::path page = save_dir() / "Kivo 2025-03-07 at 14.05.09.html";
    {
        guide::page_export::ExportCache cache;
        ASSERT_TRUE(guide::page_export::save_guide(page, guide::test::three_step_guide(), cache));
    }
    // What the interrupted write left: the start of the page under its part name.
    const std::string whole = *read_file(page);
    fs::remove(page);
    std::ofstream(library::part_path(page)) << whole.substr(0, 1000);

    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    const TopLevel w = *window;
    ASSERT_TRUE(test_support::wait_until([&] { return pages() == std::vector<fs::path>{page}; }, kWindowTimeout))
        << kivo_stderr();
    EXPECT_FALSE(fs::exists(library::part_path(page)));
    // The library's only tile is the guide, and it opens.
    const auto tile = std::pair(w.x + 16 + 78, w.y + w.height - 168 + 10 + 34 + 8 + 50);
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            x11().click(tile.first, tile.second);
            return test_support::wait_until([&] { return red_pixels(w, 260, w.width - 290) > 5000; },
                                            std::chrono::seconds(3));
        },
        kWindowTimeout))
        << "see " << save_screenshot("unwritten-guide-not-listed") << kivo_stderr();
    save_screenshot("unwritten-guide-listed-and-open");
    EXPECT_EQ(stop_kivo(), 0);
}

// The threads that used time between two readings, as "name (id): seconds",
// and those that ended meanwhile, whose last time is gone with them.
std::string busy_threads(const std::map<std::string, test_support::CpuTime>& before,
                         const std::map<std::string, test_support::CpuTime>& after) {
    std::string out;
    for (const auto& [id, now] : after) {
        const auto was = before.find(id);
        const double used = now.seconds() - (was == before.end() ? 0.0 : was->second.seconds());
        if (used > 0) out += now.name + " (" + id + "): " + std::to_string(used) + " s\n";
    }
    for (const auto& [id, was] : before)
        if (!after.contains(id)) out += was.name + " (" + id + "): ended\n";
    return out;
}

// An open guide whose marker has finished its pulses holds still: with no
// input it paints nothing, and the program uses (almost) no processor time.
TEST_F(GuideEditorE2e, AnIdleOpenGuideUsesNoProcessorTime) {
    start_with_guide_file();
    ASSERT_FALSE(HasFailure());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    const TopLevel w = *window;
    ASSERT_TRUE(test_support::wait_until([&] { return red_pixels(w, 260, w.width - 290) > 5000; }, kWindowTimeout))
        << "see " << save_screenshot("idle-not-shown") << kivo_stderr();
    // The notice fades and the marker pulses a few times, then the window holds still.
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            const RgbaImage before = x11().grab(w.x, w.y, w.width, w.height);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return x11().grab(w.x, w.y, w.width, w.height).pixels == before.pixels;
        },
        kWindowTimeout))
        << "the window never held still; see " << save_screenshot("idle-moving");
    const pid_t pid = kivo_pid();
    ASSERT_GT(pid, 0);
    // Start-up work that is not drawn (the full font atlas, the update check, the
    // library's thumbnails) can still be running on a loaded machine (the full
    // atlas took over 20 s in the sanitizer build with eight of these tests on
    // four processors), so the program gets up to a minute of 5 s spells: a
    // window that keeps painting uses time in all.
    double used = 0;
    std::string busy;
    for (int spell = 0; spell < 12; ++spell) {
        const double before = test_support::process_cpu_time(pid).seconds();
        const auto threads_before = test_support::thread_cpu_times(pid);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        used = test_support::process_cpu_time(pid).seconds() - before;
        busy = busy_threads(threads_before, test_support::thread_cpu_times(pid));
        if (used < 0.1) break;
    }
    save_screenshot("idle-guide");
    EXPECT_LT(used, 0.1) << "seconds of processor time in 5 s of idling, by thread:\n" << busy;
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
