#pragma once
// The fixture of every end-to-end test: a private Xvfb, a temporary HOME with
// its XDG folders, and the real kivo started under dbus-run-session.
//
//   TEST_F(KivoTest, Something) {
//       ASSERT_TRUE(start_kivo());
//       auto window = x11().wait_for_window("Kivo", kWindowTimeout);
//       x11().click(window->x + 100, window->y + 50);
//       save_screenshot("after-click");
//       EXPECT_EQ(stop_kivo(), 0);
//   }

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/private_display.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"
#include "x11_client.hpp"

namespace kivo::e2e {

using test_support::ChildProcess;
using test_support::PrivateXvfb;
using test_support::read_text;
using test_support::SpawnOptions;

using namespace std::chrono_literals;
// Generous: sanitizer builds on a busy machine with a software renderer.
inline constexpr std::chrono::milliseconds kWindowTimeout = 60s;
inline constexpr std::chrono::milliseconds kExitTimeout = 60s;

class KivoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the kivo under test into `folder` (made when missing) and runs
    // that copy from then on, as a user runs their own installed program; the
    // copy's path.
    std::filesystem::path use_copy_of_kivo(const std::filesystem::path& folder);

    // Starts kivo with `args`; `environment` entries ("NAME=value") override
    // the test environment, `unset` names are removed from it.
    bool start_kivo(const std::vector<std::string>& args = {},
                    const std::vector<std::string>& environment = {},
                    const std::vector<std::string>& unset = {});
    // The kivo process itself (a child of dbus-run-session); -1 until it shows.
    pid_t kivo_pid(std::chrono::milliseconds timeout = kWindowTimeout);
    // Sends SIGTERM to kivo and returns its exit status (-1 when it did not
    // end within `timeout` or ended by a signal).
    int stop_kivo(std::chrono::milliseconds timeout = kExitTimeout);
    // Waits for kivo to end on its own; its exit status or -1.
    int wait_for_exit(std::chrono::milliseconds timeout = kExitTimeout);
    std::string kivo_stderr() const { return read_text(stderr_file_); }
    // Whether kivo has come to rest: a spell in which it used next to no
    // processor time (work it does on its own, such as building fonts for
    // the texts just shown, keeps frames coming until it ends).
    bool comes_to_rest();
    // The environment a kivo of this test runs in: this process's, with the
    // private display, HOME and XDG folders, then `overrides`, less `removed`.
    std::vector<std::string> kivo_environment(const std::vector<std::string>& overrides = {},
                                              const std::vector<std::string>& removed = {}) const;

    // Grabs the screen and keeps it as <artifacts>/<suite>.<test>/<name>.png.
    std::filesystem::path save_screenshot(const std::string& name);
    static void save_png(const RgbaImage& image, const std::filesystem::path& path);

    // Writes `text` as the settings file kivo will start with; its path.
    std::filesystem::path seed_settings(const std::string& text) const;

    // The library folder of the kivo under test, and the captures in it
    // ("Kivo …" files), in name order, which is the order they were taken.
    std::filesystem::path save_dir() const { return home() / "Pictures" / "Kivo"; }
    std::vector<std::filesystem::path> captures() const;
    // Waits until the folder holds `count` captures and the newest is a whole
    // PNG (a name is taken first and the picture written into it after).
    std::optional<RgbaImage> wait_for_capture(std::size_t count = 1,
                                              std::chrono::milliseconds timeout = kWindowTimeout);

    // Starts openbox, a reparenting window manager, on the private display;
    // true once it manages the screen. It ends with the test.
    bool start_window_manager();
    // Starts trayer, a panel with an XEmbed tray, across the top right of the
    // private display; its panel window once it shows and holds the tray's
    // selection, 0 when it did not. It ends with the test. A test class that
    // uses it does without tray_host(), whose selection trayer would take over.
    unsigned long start_tray_panel();

    // Whether the desktop has a tray: the fixture holds the tray's selection,
    // so that kivo finds nothing missing. A test class may do without.
    virtual bool tray_host() const { return true; }
    // The private server's screen, "WIDTHxHEIGHTxDEPTH"; a test class may pick its own.
    virtual std::string screen() const { return "1920x1080x24"; }

    X11Client& x11() { return *x11_; }
    const std::string& display() const { return xvfb_.display(); }
    const std::filesystem::path& home() const { return home_.path(); }
    std::filesystem::path artifacts_dir() const;

private:
    int exit_code(std::optional<int> status);

    std::filesystem::path program_;  // the kivo file started: the build's, or a copy of it
    test_support::TempDir home_;  // HOME and the XDG folders of the kivo under test
    std::filesystem::path stderr_file_;
    PrivateXvfb xvfb_;
    std::unique_ptr<X11Client> x11_;
    ChildProcess session_;  // dbus-run-session -- kivo ...
    ChildProcess window_manager_;
    ChildProcess tray_panel_;
};

}  // namespace kivo::e2e
