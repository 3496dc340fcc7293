// The library in the real program: a capture folder of pictures shows newest
// first with previews, the search box filters it, a tile's delete button asks
// and then removes the file and its companions, and Ctrl+V makes a new capture.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "core/image.hpp"
#include "editor_screen.hpp"
#include "kivo_fixture.hpp"
#include "test_support/png_header.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr auto kHold = 400ms;

struct Colour {
    std::uint8_t r, g, b;
};

class LibraryE2e : public KivoTest {
public:
    // For the shared test bodies.
    using KivoTest::save_screenshot;
    using KivoTest::start_kivo;
    using KivoTest::stop_kivo;
    using KivoTest::x11;

    static RgbaImage filled(Colour c) { return RgbaImage::filled(640, 400, 0xFF000000u | c.b << 16 | c.g << 8 | c.r); }

    // A picture of one colour whose last write lies `age` seconds back.
    fs::path picture(const std::string& name, Colour c, int age) {
        fs::create_directories(save_dir());
        const fs::path path = save_dir() / name;
        KivoTest::save_png(filled(c), path);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
        return path;
    }

    std::size_t pictures_in_folder() const {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(save_dir(), ec))
            if (entry.path().extension() == ".png") ++n;
        return n;
    }

    // The colour at a point of the screen.
    Colour at(int x, int y) {
        const RgbaImage pixel = x11().grab(x, y, 1, 1);
        return {pixel.pixels[0], pixel.pixels[1], pixel.pixels[2]};
    }
    bool shows(int x, int y, Colour c) {
        const Colour seen = at(x, y);
        return std::abs(seen.r - c.r) < 8 && std::abs(seen.g - c.g) < 8 && std::abs(seen.b - c.b) < 8;
    }

    test_support::ProcessResult xclip(const std::vector<std::string>& args, test_support::Output output) {
        ::setenv("DISPLAY", display().c_str(), 1);
        std::vector<std::string> argv{"xclip", "-selection", "clipboard"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test_support::run_process(argv, "/dev/null", output);
    }

    // A click held long enough for a frame of a sanitizer build on a busy
    // machine to see the pointer arrive, the button down and the button up.
    void slow_click(int x, int y) {
        x11().move_pointer(x, y);
        std::this_thread::sleep_for(kHold);
        x11().button(1, true);
        std::this_thread::sleep_for(3 * kHold);
        x11().button(1, false);
        std::this_thread::sleep_for(kHold);
    }

    // Where the parts of the library strip are, for a window at (x, y).
    static int tile_x(const TopLevel& w, int i) { return w.x + 16 + i * 168 + 78; }
    static int tile_y(const TopLevel& w) { return w.y + 840 - 168 + 10 + 34 + 8 + 50; }
};

constexpr Colour kRed{220, 40, 40}, kGreen{40, 200, 60}, kBlue{40, 60, 220};

TEST_F(LibraryE2e, ListSearchDeleteAndPaste) {
    picture("Kivo red.png", kRed, 300);
    const fs::path green = picture("Kivo green.png", kGreen, 200);
    picture("Kivo blue.png", kBlue, 100);
    // The green picture has a project and an unedited original beside it.
    fs::create_directories(save_dir() / ".kivo");
    std::ofstream(save_dir() / ".kivo" / "Kivo green.png.json") << "{}";
    std::ofstream(save_dir() / ".kivo" / "Kivo green.png.orig.png") << "x";

    ASSERT_TRUE(start_kivo({}, {"KIVO_LOG=kivo=debug"}));
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    const TopLevel& w = *window;
    x11().move_pointer(w.x + 680, w.y + 300);

    // Newest first, each with its preview.
    ASSERT_TRUE(test_support::wait_until(
        [&] { return shows(tile_x(w, 0), tile_y(w), kBlue) && shows(tile_x(w, 2), tile_y(w), kRed); }, kWindowTimeout))
        << "see " << save_screenshot("library-newest-first");
    EXPECT_TRUE(shows(tile_x(w, 1), tile_y(w), kGreen));
    save_screenshot("home-and-library");

    // Typing in the search box keeps only the matching picture.
    slow_click(w.x + 1122, w.y + 698);
    std::this_thread::sleep_for(300ms);
    x11().type("GREEN");
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(test_support::wait_until([&] { return shows(tile_x(w, 0), tile_y(w), kGreen); }, 20s))
        << "see " << save_screenshot("search");
    EXPECT_FALSE(shows(tile_x(w, 1), tile_y(w), kBlue));
    save_screenshot("search-green");

    // The tile's delete button asks first; OK removes the file and its companions.
    // A click on empty space first takes the keyboard from the search box.
    slow_click(w.x + 680, w.y + 600);
    x11().move_pointer(tile_x(w, 0), tile_y(w));
    std::this_thread::sleep_for(500ms);
    slow_click(w.x + 16 + 156 - 18, tile_y(w) - 50 + 18);
    auto question = x11().wait_for_window("Delete capture?", kWindowTimeout);
    ASSERT_TRUE(question) << "no question appeared; see " << save_screenshot("no-question") << " exists " << fs::exists(green) << kivo_stderr();
    save_screenshot("delete-question");
    // OK is the right-hand button along the question's bottom edge.
    slow_click(question->x + question->width * 3 / 4, question->y + question->height - 14);
    ASSERT_TRUE(test_support::wait_until([&] { return !fs::exists(green); }, 20s)) << kivo_stderr();
    EXPECT_FALSE(fs::exists(save_dir() / ".kivo" / "Kivo green.png.json"));
    EXPECT_FALSE(fs::exists(save_dir() / ".kivo" / "Kivo green.png.orig.png"));
    EXPECT_EQ(pictures_in_folder(), 2u);

    // The search is emptied (its clear control), then a pasted picture becomes a new capture.
    slow_click(w.x + 1012 + 220 - 15, w.y + 698);
    const fs::path pasted = home() / "pasted.png";
    KivoTest::save_png(RgbaImage::filled(30, 20, 0xFF00FFFF), pasted);
    xclip({"-t", "image/png", "-i", pasted.string()}, test_support::Output::Discard);
    ASSERT_TRUE(test_support::wait_until([&] {
        return xclip({"-o", "-t", "TARGETS"}, test_support::Output::Collect).out.find("image/png") != std::string::npos;
    }));
    x11().move_pointer(w.x + 680, w.y + 300);
    std::this_thread::sleep_for(300ms);
    x11().key("v", {"Control_L"}, kHold);
    ASSERT_TRUE(test_support::wait_until([&] { return pictures_in_folder() == 3; }, 30s)) << kivo_stderr();
    std::this_thread::sleep_for(1s);
    save_screenshot("after-paste");

    EXPECT_EQ(stop_kivo(), 0);
}

// Ctrl+V with a copied file list whose pictures pass the paste budget
// together (a header declaring 16384² after a small picture): the notice says
// so, the window keeps painting, and not even the small one is added.
// Ctrl+C with tiles selected while a picture is open copies the tiles, not
// the picture, and the notice says so above the status bar; at the largest
// first window and at the smallest the window may have.
void copy_selected_tiles_over_an_open_picture(LibraryE2e& test);

TEST_F(LibraryE2e, CtrlCCopiesTheSelectedTilesWhileAPictureIsOpen) { copy_selected_tiles_over_an_open_picture(*this); }

class LibraryE2eSmallWindow : public LibraryE2e {
protected:
    std::string screen() const override { return "1300x720x24"; }
};

TEST_F(LibraryE2eSmallWindow, CtrlCCopiesTheSelectedTilesWhileAPictureIsOpen) {
    copy_selected_tiles_over_an_open_picture(*this);
}

void copy_selected_tiles_over_an_open_picture(LibraryE2e& test) {
    test.picture("Kivo red.png", kRed, 300);
    test.picture("Kivo green.png", kGreen, 200);
    test.picture("Kivo blue.png", kBlue, 100);
    ASSERT_TRUE(test.start_kivo());
    auto window = test.x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    const TopLevel& w = *window;
    const int row = w.y + w.height - 168 + 10 + 34 + 8 + 50;

    // The newest picture opens in the editor.
    test.slow_click(LibraryE2e::tile_x(w, 0), row);
    ASSERT_TRUE(test_support::wait_until([&] { return test.shows(w.x + (w.width - 256) / 2, w.y + (w.height - 168 + 76) / 2, kBlue); }))
        << "the picture did not open; see " << test.save_screenshot("not-opened");
    // Ctrl+click selects the two others.
    test.x11().key_state("Control_L", true);
    test.slow_click(LibraryE2e::tile_x(w, 1), row);
    test.slow_click(LibraryE2e::tile_x(w, 0), row);
    test.x11().key_state("Control_L", false);
    test.x11().move_pointer(w.x + w.width / 2, w.y + 200);
    std::this_thread::sleep_for(kHold);
    test.save_screenshot("two-selected");

    test.x11().key("c", {"Control_L"}, kHold);
    std::string files;
    test_support::wait_until([&] {
        files = test.xclip({"-o", "-t", "text/uri-list"}, test_support::Output::Collect).out;
        return files.find("green") != std::string::npos;
    });
    test.save_screenshot("copied");
    EXPECT_NE(files.find("Kivo%20green.png"), std::string::npos) << files;
    EXPECT_NE(files.find("Kivo%20blue.png"), std::string::npos) << files;
    EXPECT_EQ(test.stop_kivo(), 0);
}

TEST_F(LibraryE2e, PastingFilesOverTheBudgetAddsNoneAndSaysWhy) {
    fs::create_directories(save_dir());
    const fs::path small = home() / "small.png";
    KivoTest::save_png(RgbaImage::filled(30, 20, 0xFF00FFFF), small);
    const fs::path huge = home() / "huge.png";
    std::vector<std::uint8_t> png;
    {
        auto encoded = encode_png(RgbaImage::filled(1, 1, 0xFFFFFFFFu));
        ASSERT_TRUE(encoded);
        png = test_support::with_declared_size(*encoded, 16384, 16384);
    }
    std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    const fs::path list = home() / "list.txt";
    std::ofstream(list) << "file://" << small.string() << "\r\nfile://" << huge.string() << "\r\n";

    ASSERT_TRUE(start_kivo({}, {}));
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    const TopLevel& w = *window;
    xclip({"-t", "text/uri-list", "-i", list.string()}, test_support::Output::Discard);
    ASSERT_TRUE(test_support::wait_until([&] {
        return xclip({"-o", "-t", "TARGETS"}, test_support::Output::Collect).out.find("text/uri-list") != std::string::npos;
    }));
    x11().move_pointer(w.x + 680, w.y + 300);
    std::this_thread::sleep_for(300ms);
    x11().key("v", {"Control_L"}, kHold);
    // The notice shows for a few seconds above the library strip.
    const ScreenBox band{w.x, w.y + 450, w.width, 250};
    const auto screen = wait_for_failure_notice(x11(), band, 30s);
    ASSERT_TRUE(screen) << "no notice; see " << save_screenshot("no-budget-notice") << kivo_stderr();
    save_png(*screen, artifacts_dir() / "paste-over-budget-notice.png");
    const fs::path scratch = home() / "ocr";
    fs::create_directories(scratch);
    EXPECT_TRUE(find_word(*screen, "1024", scratch, band)) << "the notice names no limit";
    EXPECT_EQ(pictures_in_folder(), 0u);
    EXPECT_EQ(stop_kivo(), 0);
}

// Ctrl+V with a copied list of three picture files: every one becomes a
// capture, and the last one opens in the editor.
TEST_F(LibraryE2e, PastingAFileListImportsEveryPicture) {
    fs::create_directories(save_dir());
    const Colour colours[] = {kRed, kGreen, kBlue};
    std::ofstream list(home() / "list.txt");
    for (std::size_t i = 0; i < 3; ++i) {
        const fs::path file = home() / ("copied-" + std::to_string(i) + ".png");
        const Colour c = colours[i];
        KivoTest::save_png(RgbaImage::filled(900, 600, 0xFF000000u | c.b << 16 | c.g << 8 | c.r), file);
        list << "file://" << file.string() << "\r\n";
    }
    list.close();

    ASSERT_TRUE(start_kivo({}, {}));
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    const TopLevel& w = *window;
    xclip({"-t", "text/uri-list", "-i", (home() / "list.txt").string()}, test_support::Output::Discard);
    ASSERT_TRUE(test_support::wait_until([&] {
        return xclip({"-o", "-t", "TARGETS"}, test_support::Output::Collect).out.find("text/uri-list") != std::string::npos;
    }));
    x11().move_pointer(w.x + 680, w.y + 300);
    std::this_thread::sleep_for(300ms);
    x11().key("v", {"Control_L"}, kHold);
    ASSERT_TRUE(test_support::wait_until([&] { return pictures_in_folder() == 3; }, 60s)) << kivo_stderr();
    // The last picture of the list is the one open, and all three are listed.
    EXPECT_TRUE(test_support::wait_until(
        [&] { return shows(w.x + 680, w.y + 300, kBlue) && shows(tile_x(w, 2), tile_y(w), kRed); }, 30s))
        << "see " << save_screenshot("paste-file-list-not-open");
    save_screenshot("paste-file-list-added");
    EXPECT_EQ(stop_kivo(), 0);
}

// "Show library folder" on a desktop where no application opens folders:
// the notice says it could not, with the desktop's reason, instead of nothing.
TEST_F(LibraryE2e, ShowingTheFolderWithoutAnApplicationForItSaysWhy) {
    // The system's shared data without its applications: the rest (schemas,
    // icons, the type database) is there as usual.
    const fs::path share = home() / "share";
    fs::create_directories(share);
    for (const auto& entry : fs::directory_iterator("/usr/share"))
        if (entry.path().filename() != "applications") fs::create_directory_symlink(entry.path(), share / entry.path().filename());
    ASSERT_TRUE(start_kivo({}, {"XDG_DATA_DIRS=" + share.string()}));
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    const TopLevel& w = *window;
    x11().move_pointer(w.x + 680, w.y + 300);
    // The folder button is the last of the three right of the search box.
    slow_click(w.x + 1232 + 6 + 30 + 8 + 30 + 8 + 15, w.y + 698);
    // The notice shows for a few seconds above the library strip.
    const ScreenBox band{w.x, w.y + 450, w.width, 250};
    const auto screen = wait_for_failure_notice(x11(), band, 30s);
    ASSERT_TRUE(screen) << "no notice; see " << save_screenshot("no-notice") << kivo_stderr();
    save_png(*screen, artifacts_dir() / "could-not-open-notice.png");
    const fs::path scratch = home() / "ocr";
    fs::create_directories(scratch);
    EXPECT_TRUE(find_word(*screen, "Could", scratch, band)) << "the notice says something else";
    EXPECT_NE(kivo_stderr().find("failed to open"), std::string::npos) << kivo_stderr();
    EXPECT_EQ(stop_kivo(), 0);
}

// Pictures another program brings into the capture folder, or takes away,
// show in the library while nobody touches anything: copied in as a file
// manager does (written elsewhere, then renamed in), written in place, and
// removed. Before each, kivo has come to rest, and no update check falls due
// meanwhile: only the folder's change can bring the frame that shows it.
TEST_F(LibraryE2e, FilesThatLandInTheFolderOrLeaveItShowWithNoInput) {
    seed_settings(R"({"check_for_updates": false})");
    picture("Kivo red.png", kRed, 300);
    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);
    const TopLevel& w = *window;
    x11().move_pointer(w.x + w.width - 20, w.y + 300);
    const auto first_tile_shows = [&](Colour c) {
        return test_support::wait_until([&] { return shows(tile_x(w, 0), tile_y(w), c); }, kWindowTimeout);
    };
    ASSERT_TRUE(first_tile_shows(kRed)) << "see " << save_screenshot("library-before");

    ASSERT_TRUE(comes_to_rest()) << "kivo keeps working";
    const fs::path downloaded = home() / "Downloads" / "green.png";
    KivoTest::save_png(filled(kGreen), downloaded);
    fs::rename(downloaded, save_dir() / "copied in.png");
    EXPECT_TRUE(first_tile_shows(kGreen)) << "the picture copied in is not listed; see "
                                          << save_screenshot("copied-not-listed");

    ASSERT_TRUE(comes_to_rest()) << "kivo keeps working";
    const auto bytes = encode_png(filled(kBlue), 1);
    ASSERT_TRUE(bytes.has_value());
    std::ofstream(save_dir() / "written here.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    EXPECT_TRUE(first_tile_shows(kBlue)) << "the picture written in place is not listed; see "
                                         << save_screenshot("written-not-listed");

    ASSERT_TRUE(comes_to_rest()) << "kivo keeps working";
    fs::remove(save_dir() / "written here.png");
    EXPECT_TRUE(first_tile_shows(kGreen)) << "the picture removed is still listed; see "
                                          << save_screenshot("removed-still-listed");
    save_screenshot("listed");
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
