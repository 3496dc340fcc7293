// Updating the program the user runs, on the real program: a copy of kivo in
// a folder of its own hears of 0.5.0 from a loopback web site, and "Update
// now" swaps the copy for the new file and starts it; a file that does not
// match the site's checksum replaces nothing and leaves nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/version.hpp"
#include "editor_screen.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::wait_until;

constexpr std::uint8_t kBannerFill[] = {33, 29, 56};
// The progress bar's fill, the same violet as the banner's mark at its left end.
constexpr std::uint8_t kProgressFill[] = {124, 92, 255};
constexpr const char* kOfferedName = "kivo-0.5.0.AppImage";

// The stand-in for the new version: a script that tells the test it was
// started, and how (its path, then its arguments). The padding after its end
// makes the download long enough (the test server sends it slowly) for a
// person to see it under way.
std::string new_program() {
    std::string text =
        "#!/bin/sh\n"
        "printf '%s\\n' \"$0\" \"$@\" > \"$KIVO_E2E_STARTED.tmp\"\n"
        "mv \"$KIVO_E2E_STARTED.tmp\" \"$KIVO_E2E_STARTED\"\n"
        "exit 0\n";
    text.resize(48 * 1024, '#');
    return text;
}

bool matches(const RgbaImage& image, std::size_t x, std::size_t y, const std::uint8_t (&rgb)[3]) {
    const std::size_t i = (y * image.width + x) * 4;
    return image.pixels[i] == rgb[0] && image.pixels[i + 1] == rgb[1] && image.pixels[i + 2] == rgb[2];
}

// The banner on the screen: the rows of the window mostly in its fill.
std::optional<ScreenBox> find_banner(const RgbaImage& window, const TopLevel& at) {
    std::optional<int> top, bottom;
    for (std::uint32_t y = 0; y < window.height; ++y) {
        std::uint32_t filled = 0;
        for (std::uint32_t x = 0; x < window.width; ++x) filled += matches(window, x, y, kBannerFill);
        if (filled < window.width / 2) continue;
        if (!top) top = int(y);
        bottom = int(y);
    }
    if (!top || *bottom - *top < 40) return std::nullopt;
    return ScreenBox{at.x, at.y + *top, int(window.width), *bottom - *top + 1};
}

// The banner's buttons sit on its middle line from the right end: "Not now"
// is bare text, "Update now" a filled button. A few rows above the middle
// only a filled button crosses the banner's fill in a long run.
std::optional<ScreenBox> find_filled_button(const RgbaImage& banner) {
    const std::uint32_t row = banner.height / 2 - 12;
    int run_end = -1;
    for (int x = int(banner.width) - 1; x >= 0; --x) {
        const bool fill = matches(banner, std::size_t(x), row, kBannerFill);
        if (!fill && run_end < 0) run_end = x;
        if (fill && run_end >= 0) {
            if (run_end - x >= 40) return ScreenBox{x + 1, int(row), run_end - x, 24};
            run_end = -1;
        }
    }
    return std::nullopt;
}

std::size_t count_progress_fill(const RgbaImage& screen, const ScreenBox& box) {
    std::size_t n = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) n += matches(screen, std::size_t(x), std::size_t(y), kProgressFill);
    return n;
}

bool same_bytes(const fs::path& a, const fs::path& b) {
    return test_support::run_process({"cmp", "-s", a.string(), b.string()}).status == 0;
}

std::string sha256_of(const fs::path& file) {
    const auto out = test_support::run_process({"sha256sum", file.string()}).out;
    return out.substr(0, out.find(' '));
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Files of this name anywhere under `root`.
std::vector<fs::path> files_named(const fs::path& root, const std::string& name) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (it->path().filename() == name) found.push_back(it->path());
    return found;
}

class UpdateE2e : public KivoTest {
protected:
    void SetUp() override {
        KivoTest::SetUp();
        if (HasFatalFailure()) return;
        copy_ = use_copy_of_kivo(home() / "Apps");
        write_file(served_dir() / "program", new_program());
        register_web_browser();
    }

    fs::path served_dir() const { return home() / "site"; }
    fs::path offered_program() const { return served_dir() / "program"; }
    fs::path started_record() const { return home() / "started"; }
    fs::path browser_record() const { return home() / "browser"; }

    static void write_file(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The desktop's web browser: a script that writes the address it was given.
    void register_web_browser() {
        const fs::path script = home() / "browser.sh";
        write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + browser_record().string() + ".tmp'\nmv '" +
                               browser_record().string() + ".tmp' '" + browser_record().string() + "'\n");
        fs::permissions(script, fs::perms::owner_all);
        write_file(home() / ".local/share/applications/kivo-test-web.desktop",
                   "[Desktop Entry]\nType=Application\nName=Web\nExec=" + script.string() +
                       " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n");
        write_file(home() / ".config/mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/https=kivo-test-web.desktop\n");
    }

    // The site offers 0.5.0 as the new program (its size and SHA-256) but
    // serves `served` under its name; kivo, the copy, is started against it.
    void start_against_site(const std::string& served) {
        write_file(served_dir() / kOfferedName, served);
        const std::string program = new_program();
        const fs::path port_file = home() / "port";
        server_ = ChildProcess::spawn(
            {.argv = {"/usr/bin/python3", KIVO_TEST_SERVER, served_dir().string()}, .output = port_file, .error = 2});
        ASSERT_TRUE(wait_until([&] { return !test_support::read_text(port_file).empty(); }));
        std::string port = test_support::read_text(port_file);
        port.erase(port.find_last_not_of("\r\n") + 1);
        const std::string origin = "http://127.0.0.1:" + port;
        write_file(served_dir() / "latest.json",
                   R"({"version":"0.5.0","title":"Faster captures.","downloads":{"linux":{"url":")" + origin +
                       "/slow/" + kOfferedName + R"(","size":)" + std::to_string(program.size()) +
                       R"(,"sha256":")" + sha256_of(offered_program()) + R"("}}})");
        ASSERT_TRUE(start_kivo({}, {"KIVO_UPDATE_URL=" + origin + "/latest.json",
                                    "KIVO_E2E_STARTED=" + started_record().string()}));
        window_ = x11().wait_for_window("Kivo", kWindowTimeout);
        ASSERT_TRUE(window_.has_value()) << "no window titled Kivo appeared";
    }

    // Waits for the banner, keeps a screenshot of it and presses its filled
    // button; the banner's box on the screen.
    ScreenBox press_update_now() {
        const TopLevel& w = *window_;
        // Away from the banner: a hovered "Not now" would be filled too.
        x11().move_pointer(w.x + w.width / 2, w.y + w.height - 5);
        std::optional<ScreenBox> banner, button;
        const bool shown = wait_until(
            [&] {
                banner = find_banner(x11().grab(w.x, w.y, w.width, w.height), w);
                if (!banner) return false;
                button = find_filled_button(x11().grab(banner->x, banner->y, banner->width, banner->height));
                return button.has_value();
            },
            kWindowTimeout);
        EXPECT_TRUE(shown) << "no banner with a filled button; see " << save_screenshot("no-banner");
        if (!shown) return {};
        const auto shot = x11().grab();
        save_png(shot, artifacts_dir() / "banner.png");
        const fs::path scratch = home() / "ocr";
        fs::create_directories(scratch);
        EXPECT_TRUE(find_word(shot, "available", scratch, *banner)) << "the banner does not offer the new version";
        click_at(x11(), banner->x + button->centre_x(), banner->y + button->centre_y());
        return *banner;
    }

    // Keeps a screenshot of the download under way when one is caught before
    // `over` holds: on a quick machine the whole download may pass between two looks.
    void keep_progress_if_seen(const ScreenBox& banner, const std::function<bool()>& over) {
        const ScreenBox controls{banner.x + banner.width - 240, banner.y, 240, banner.height};
        bool seen = false;
        wait_until(
            [&] {
                if (over()) return true;
                const RgbaImage shot = x11().grab();
                seen = count_progress_fill(shot, controls) > 20;
                if (seen) save_png(shot, artifacts_dir() / "progress.png");
                return seen;
            },
            kWindowTimeout);
        std::cout << (seen ? "the download was seen under way\n" : "the download passed unseen\n");
    }

    fs::path copy_;
    ChildProcess server_;
    std::optional<TopLevel> window_;
};

TEST_F(UpdateE2e, UpdateNowSwapsTheCopyForTheNewProgramAndStartsIt) {
    ASSERT_NO_FATAL_FAILURE(start_against_site(new_program()));
    const ScreenBox banner = press_update_now();
    ASSERT_FALSE(HasFailure());
    keep_progress_if_seen(banner, [&] { return fs::exists(started_record()); });

    EXPECT_EQ(wait_for_exit(), 0) << kivo_stderr();
    ASSERT_TRUE(wait_until([&] { return fs::exists(started_record()); }, kWindowTimeout))
        << "the new program did not start";
    EXPECT_TRUE(same_bytes(copy_, offered_program())) << "the copy does not hold the new program";
    // Started from the user's own path, with no arguments.
    EXPECT_EQ(test_support::read_text(started_record()), copy_.string() + "\n");
    EXPECT_EQ(fs::status(copy_).permissions() & fs::perms::all, fs::perms::owner_all) << "the mode was not kept";
    EXPECT_EQ(names_in(copy_.parent_path()), std::vector<std::string>{"kivo"});
    EXPECT_TRUE(files_named(home() / "runtime", kOfferedName).empty()) << "the download folder was left";
}

TEST_F(UpdateE2e, ATamperedDownloadReplacesNothingAndSaysSo) {
    std::string tampered = new_program();
    tampered.back() = '!';
    ASSERT_NO_FATAL_FAILURE(start_against_site(tampered));
    const ScreenBox banner = press_update_now();
    ASSERT_FALSE(HasFailure());
    const TopLevel& w = *window_;
    // The notice rests 186 points above the window's bottom edge, centred;
    // this one's long text takes most of the window's width.
    const ScreenBox band{w.x, w.y + w.height - 186 - 60, w.width, 70};
    keep_progress_if_seen(banner, [&] {
        return find_colour(x11().grab(), kFailureMark[0], kFailureMark[1], kFailureMark[2], band).has_value();
    });
    const auto screen = wait_for_failure_notice(x11(), band, kWindowTimeout);
    ASSERT_TRUE(screen) << "no failure notice; see " << save_screenshot("no-notice") << kivo_stderr();
    save_png(*screen, artifacts_dir() / "failure-notice.png");
    const fs::path scratch = home() / "ocr";
    fs::create_directories(scratch);
    EXPECT_TRUE(find_word(*screen, "match", scratch, band)) << "the notice does not say why";

    EXPECT_TRUE(wait_until([&] { return fs::exists(browser_record()); }, kWindowTimeout))
        << "the download page was not opened";
    EXPECT_EQ(test_support::read_text(browser_record()), std::string(kSiteAddress) + "/#download\n");
    EXPECT_GT(kivo_pid(), 0) << "kivo did not go on running";
    EXPECT_FALSE(fs::exists(started_record())) << "the tampered program was started";
    EXPECT_TRUE(same_bytes(copy_, std::getenv("KIVO_BINARY"))) << "the copy was changed";
    EXPECT_EQ(names_in(copy_.parent_path()), std::vector<std::string>{"kivo"}) << "something was left beside the copy";
    EXPECT_TRUE(files_named(home() / "runtime", kOfferedName).empty()) << "the tampered file was kept";
    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
