#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "kivo_fixture.hpp"
#include "test_support/process.hpp"
#include "tray_menu.hpp"

namespace kivo::e2e {
namespace {

TEST_F(KivoTest, MainWindowOpensAtItsSizeAndSigtermEndsWithZero) {
    ASSERT_TRUE(start_kivo());
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window.has_value()) << "no window titled Kivo appeared";
    EXPECT_EQ(window->width, 1360);
    EXPECT_EQ(window->height, 840);
    EXPECT_EQ(x11().window_class(window->id), (std::pair<std::string, std::string>("kivo", "Kivo")));
    EXPECT_EQ(x11().icon_size(window->id), std::pair(256, 256)) << "the program icon at 256 pixels";

    // The window shows what the frame loop drew, not the empty screen behind it.
    const auto middle_differs = [&] {
        const RgbaImage inside = x11().grab(window->x + window->width / 2, window->y + window->height / 2, 1, 1);
        const RgbaImage behind = x11().grab(1919, 1079, 1, 1);
        return !std::equal(inside.pixels.begin(), inside.pixels.begin() + 3, behind.pixels.begin());
    };
    const bool drawn = test_support::wait_until(middle_differs, kWindowTimeout);
    const auto shot_path = save_screenshot("main-window");
    EXPECT_TRUE(drawn) << "the window's middle looks like the bare screen; see " << shot_path;

    EXPECT_EQ(stop_kivo(), 0);
}

// A desktop whose panel has an XEmbed tray and no StatusNotifier host on
// the session bus, as many have: kivo's icon goes into the panel itself.
class KivoBesideTrayPanelTest : public KivoTest {
protected:
    bool tray_host() const override { return false; }  // the panel holds the tray's selection
};

// Whether the panel shows more than its own background (its corner pixel)
// over at least a quarter of an icon's square.
bool panel_shows_an_icon(X11Client& x11, unsigned long panel) {
    const auto [x, y] = x11.position_on_screen(panel);
    const auto [width, height] = x11.size(panel);
    const RgbaImage seen = x11.grab(x, y, width, height);
    if (seen.empty()) return false;
    const auto differs = [&](std::size_t at) {
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(seen.pixels[at + c]) - int(seen.pixels[c])) > 24) return true;
        return false;
    };
    int other = 0;
    for (std::size_t at = 0; at < seen.pixels.size(); at += 4) other += differs(at) ? 1 : 0;
    return other >= height * height / 4;
}

// GLib, GTK and GDK write their complaints to the terminal as
// "(kivo:PID): Gdk-CRITICAL **: ..." or "...-WARNING **: ...": a clean start,
// with the icon drawn in a real tray and the desktop thread up, and its end
// write none.
TEST_F(KivoBesideTrayPanelTest, StartsAndEndsWithoutToolkitComplaintsOnTheTerminal) {
    const unsigned long panel = start_tray_panel();
    ASSERT_NE(panel, 0u) << "trayer did not show its panel; see " << (home() / "trayer.log");
    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no window titled Kivo appeared";
    const pid_t pid = kivo_pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(TrayMenu::find(pid)) << "kivo's tray menu is not on its session bus";
    const bool drawn = test_support::wait_until([&] { return panel_shows_an_icon(x11(), panel); }, kWindowTimeout);
    const auto shot_path = save_screenshot("tray-panel");
    EXPECT_TRUE(drawn) << "the tray panel shows no icon; see " << shot_path;
    EXPECT_EQ(stop_kivo(), 0);
    const std::string err = kivo_stderr();
    for (const char* complaint : {"-CRITICAL", "-WARNING **"})
        EXPECT_EQ(err.find(complaint), std::string::npos) << complaint << " in:\n" << err;
}

// The temporary folder the running kivo made under `base`: the one holding a tray picture.
std::optional<std::filesystem::path> instance_folder(const std::filesystem::path& base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec))
        if (std::filesystem::exists(entry.path() / "tray-0.png")) return entry.path();
    return std::nullopt;
}

// A user's folders named as kivo names its temporary folders, in every place
// where those are made, survive a start; the folder a killed instance left
// goes, and the log counts only it.
TEST_F(KivoTest, AStartRemovesTheTemporaryFolderOfAGoneInstanceAndNoFolderOfTheUsers) {
    namespace fs = std::filesystem;
    const fs::path runtime = home() / "runtime", tmp = home() / "tmp";
    fs::create_directories(tmp);
    const std::vector<fs::path> users = {runtime / "kivo-photos" / "holiday.txt", tmp / "kivo-photos" / "holiday.txt"};
    for (const fs::path& file : users) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "the user's";
    }
    const std::vector<std::string> environment = {"TMPDIR=" + tmp.string()};

    ASSERT_TRUE(start_kivo({}, environment));
    std::optional<fs::path> left;
    ASSERT_TRUE(test_support::wait_until([&] { return (left = instance_folder(runtime)).has_value(); }, kWindowTimeout))
        << "the first kivo made no tray picture in " << runtime;
    const pid_t first = kivo_pid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    wait_for_exit();
    ASSERT_TRUE(fs::exists(*left)) << "a killed instance leaves its folder";

    ASSERT_TRUE(start_kivo({}, environment));
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no window titled Kivo appeared";
    // The sweep runs before the window is made.
    EXPECT_FALSE(fs::exists(*left)) << kivo_stderr();
    for (const fs::path& file : users) EXPECT_TRUE(fs::exists(file)) << file;
    // Besides the one left here, only gone instances' folders in the
    // machine's own /tmp may count.
    std::smatch count;
    const std::string err = kivo_stderr();
    ASSERT_TRUE(
        std::regex_search(err, count, std::regex("removed (\\d+) temporary folders of instances that are gone")))
        << err;
    EXPECT_GE(std::stoi(count[1]), 1);
    EXPECT_EQ(stop_kivo(), 0);
}

// With launch at login off a start takes away the autostart entry Kivo wrote,
// and leaves a user's own entry of that name as it is.
TEST_F(KivoTest, AStartWithLaunchAtLoginOffRemovesOnlyTheAutostartEntryKivoWrote) {
    namespace fs = std::filesystem;
    seed_settings("{\"launch_at_login\": false}");
    const fs::path entry = home() / ".config" / "autostart" / "kivo.desktop";
    fs::create_directories(entry.parent_path());
    const std::string users = "[Desktop Entry]\nType=Application\nName=Kivo\nExec=kivo --hidden\n";
    std::ofstream(entry) << users;

    ASSERT_TRUE(start_kivo());
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout)) << "no window titled Kivo appeared";
    ASSERT_TRUE(test_support::wait_until(
        [&] { return kivo_stderr().find("left " + entry.string() + " in place") != std::string::npos; }))
        << kivo_stderr();
    EXPECT_EQ(test_support::read_text(entry), users);
    EXPECT_EQ(stop_kivo(), 0);

    // What an installed kivo wrote when the setting was on.
    std::ofstream(entry, std::ios::trunc) << "[Desktop Entry]\nType=Application\nName=Kivo\nExec=\""
                                          << (home() / "bin" / "kivo").string() << "\"\nTerminal=false\n";
    ASSERT_TRUE(start_kivo());
    EXPECT_TRUE(test_support::wait_until([&] { return !fs::exists(entry); }, kWindowTimeout)) << kivo_stderr();
    EXPECT_EQ(stop_kivo(), 0);
}

TEST_F(KivoTest, WithoutAUsableDisplayItExitsWithOneAndSaysWhy) {
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        std::vector<std::string> unset;
    };
    const Case cases[] = {
        {"DISPLAY names a socket where nothing listens", {"DISPLAY=" + (home() / "no-server").string() + ":0"}, {}},
        {"no DISPLAY at all", {}, {"DISPLAY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(start_kivo({}, c.environment, c.unset));
        EXPECT_EQ(wait_for_exit(), 1);
        const std::string err = kivo_stderr();
        EXPECT_NE(err.find("Error: "), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace kivo::e2e
