// The application's updater over the fake clock: the daily check started by
// the logic pass, its report applied to the settings and the notice, the
// banner's buttons, the download's messages and the install once idle.

#include <fstream>

#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "fake_updates.hpp"
#include "update/sha256.hpp"

namespace kivo::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testing::offer;

// SHA-256 of the bytes in hex, 64 characters long.
std::string digest_of(std::string_view bytes) {
    update::Sha256 sha;
    sha.add(bytes);
    return sha.hex();
}

// Makes the missing folders and replaces an existing file. The stream is a temporary, so the file
// is closed when the statement ends and can be read right after.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened reads as an empty string, not as an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AppUpdatesTest : public ::testing::Test, public testing::AppFixture, public testing::FakeUpdates {
protected:
    // The fake updater needs the fixture's folder, which exists by then because AppFixture comes
    // earlier in the list of bases. Its services replace the application's before the first frame
    // runs.
    AppUpdatesTest() : FakeUpdates(folder.path()) { install(app->services.updates); }

    // The running check answers; the next frame takes it.
    void answer(update::CheckResult result) {
        // The newest check is the one answered. A failed assertion here leaves only this helper,
        // and the test calling it goes on.
        ASSERT_FALSE(checks.empty());
        checks.back().send(std::move(result));
        frame();
    }
};

TEST_F(AppUpdatesTest, TheFirstCheckRunsFiveSecondsAfterStartThenDaily) {
    frame();
    clock->advance(4s);
    frame();
    EXPECT_TRUE(checks.empty()) << "not due before 5 seconds";
    clock->advance(1s);
    frame();
    ASSERT_EQ(checks.size(), 1u);
    answer(update::UpToDate{});
    // One second short of a day (86,400 s), counted from the automatic check's start at the 5
    // second mark.
    clock->advance(86'399s);
    frame();
    EXPECT_EQ(checks.size(), 1u);
    clock->advance(1s);
    frame();
    EXPECT_EQ(checks.size(), 2u) << "a day after the last automatic start";
}

TEST_F(AppUpdatesTest, WithChecksOffNothingStartsAndADueCheckRunsWhenTurnedOn) {
    app->settings.check_for_updates = false;
    // Well past the 5 seconds, so the check is due but held back by the setting. Turning the
    // setting on needs no further wait: the very next frame starts it.
    clock->advance(60s);
    frame();
    EXPECT_TRUE(checks.empty());
    app->settings.check_for_updates = true;
    frame();
    EXPECT_EQ(checks.size(), 1u);
}

TEST_F(AppUpdatesTest, AManualCheckMovesNothingAndSaysWhatItFound) {
    // The same version is dismissed and then found, so the banner could stay hidden. A manual find
    // has to clear the dismissal, both in the live settings and in the saved ones.
    app->settings.dismissed_update = "0.5.0";
    app->start_update_check(true);
    answer(update::NewerFound{offer("0.5.0")});
    EXPECT_FALSE(app->settings.dismissed_update) << "a manual find shows a dismissed version again";
    ASSERT_FALSE(saved_settings.empty());
    EXPECT_FALSE(saved_settings.back().dismissed_update);
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Kivo 0.5.0 is available");
    EXPECT_TRUE(app->update_view());

    // The clock has stood still until now, so this is the first moment the automatic check is due.
    // Had the manual check counted as the daily one, the list would still hold one entry.
    clock->advance(5s);
    frame();
    EXPECT_EQ(checks.size(), 2u) << "the automatic check is still due 5 seconds after start";
}

TEST_F(AppUpdatesTest, AnAutomaticFindKeepsADismissedVersionHiddenQuietly) {
    app->settings.dismissed_update = "0.5.0";
    clock->advance(5s);
    frame();
    answer(update::NewerFound{offer("0.5.0")});
    EXPECT_EQ(app->settings.dismissed_update, std::optional<std::string>("0.5.0"));
    // The dismissal didn't change, so there is nothing to save.
    EXPECT_TRUE(saved_settings.empty());
    EXPECT_FALSE(app->toast);
    EXPECT_FALSE(app->update_view()) << "the banner stays hidden for the dismissed version";
    // The offer is kept even while hidden. The view compares its version with the dismissed one,
    // which is why 0.5.1 shows below although 0.5.0 is still put off.
    ASSERT_TRUE(app->updates.latest);

    // A newer version than the one put off shows again.
    clock->advance(86'400s);
    frame();
    answer(update::NewerFound{offer("0.5.1")});
    EXPECT_TRUE(app->update_view());

    // A check finding nothing newer forgets the offer.
    clock->advance(86'400s);
    frame();
    answer(update::UpToDate{});
    EXPECT_FALSE(app->updates.latest);
    EXPECT_FALSE(app->update_view());
}

TEST_F(AppUpdatesTest, NotNowPutsTheVersionOffAndKeepsTheOffer) {
    // The offer is set directly, as a finished check would leave it, so no check has to run first.
    app->updates.latest = offer("0.5.0");
    app->apply_banner_action(headless.gui(), BannerAction::NotNow);
    EXPECT_EQ(app->settings.dismissed_update, std::optional<std::string>("0.5.0"));
    ASSERT_FALSE(saved_settings.empty());
    EXPECT_EQ(saved_settings.back().dismissed_update, std::optional<std::string>("0.5.0"));
    EXPECT_FALSE(app->update_view());
    // Only the dismissal hides the banner; the offer itself isn't dropped.
    EXPECT_TRUE(app->updates.latest);
}

TEST_F(AppUpdatesTest, UpdateNowStartsOneDownloadOfTheOfferedFile) {
    app->updates.latest = offer("0.5.0");
    app->apply_banner_action(headless.gui(), BannerAction::UpdateNow);
    app->apply_banner_action(headless.gui(), BannerAction::UpdateNow);
    ASSERT_EQ(requests.size(), 1u) << "a second press while one runs starts nothing";
    EXPECT_EQ(requests[0].url, "https://kivo.test/Kivo-0.5.0.AppImage");
    EXPECT_EQ(requests[0].size, 1000u);
    EXPECT_EQ(requests[0].sha256, std::string(64, 'a'));
    EXPECT_EQ(requests[0].program, program);
    EXPECT_EQ(requests[0].parent, folder.path());

    *download = update::Downloading{0.5f};
    // The test writes the progress where the download would, and the frame carries it into the
    // banner's view.
    frame();
    const auto view = app->update_view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->download, std::optional<update::DownloadState>(update::Downloading{0.5f}));
    EXPECT_TRUE(opened.empty());
}

TEST_F(AppUpdatesTest, WithoutAnInPlaceUpdateTheDownloadPageOpens) {
    struct Case {
        const char* name;
        update::Latest latest;
        bool writable;
    };
    // Each case breaks just one condition for updating in place. A SHA-256 in hex has 64
    // characters, so 63 can't be one; the second case has a full checksum but a program file that
    // isn't writable.
    const Case cases[] = {
        {"a short checksum", offer("0.5.0", std::string(63, 'a')), true},
        {"a program file we cannot replace", offer("0.5.0"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run on one application, so the page opened by the first must not count for
        // the second. The requests are never cleared, as neither case may add one.
        opened.clear();
        writable = c.writable;
        app->updates.latest = c.latest;
        const auto view = app->update_view();
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->in_place);
        app->apply_banner_action(headless.gui(), BannerAction::UpdateNow);
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(opened, std::vector<std::string>{"https://kivo.app/#download"});
    }
}

TEST_F(AppUpdatesTest, AFailedDownloadSaysWhyAndOpensTheDownloadPage) {
    app->updates.latest = offer("0.5.0");
    app->start_update_download();
    *download = update::Failed{"the download doesn't match the website's checksum"};
    frame();
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text,
              "Couldn't update in place (the download doesn't match the website's checksum). Opening the download page");
    EXPECT_EQ(opened, std::vector<std::string>{"https://kivo.app/#download"});
    const auto view = app->update_view();
    ASSERT_TRUE(view);
    // The failure is reported once and then dropped from the view. If it stayed as a download
    // under way, the next start would be ignored like a second press.
    EXPECT_FALSE(view->download) << "the buttons are back";
    app->start_update_download();
    EXPECT_EQ(requests.size(), 2u) << "a new attempt starts afresh";
}

// A verified download of `bytes` for `program`, as the download leaves it.
update::Ready ready_download(const fs::path& root, const fs::path& program, std::string_view bytes) {
    // The file gets a folder of its own, so the install can remove that folder whole without
    // touching the program beside it.
    const fs::path folder = root / "download";
    write_file(folder / "Kivo-0.5.0.AppImage", bytes);
    // The digest is taken from the same bytes that were written, so the file matches what its
    // record claims.
    return update::Ready{folder / "Kivo-0.5.0.AppImage", program, folder, digest_of(bytes)};
}

TEST_F(AppUpdatesTest, AReadyDownloadInstallsOnceIdleAndRestartsTheNewFile) {
    // Mode 0750, set on the old file so that the check further down shows the new file taking over
    // these permissions.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    app->updates.latest = offer("0.5.0");
    app->start_update_download();
    *download = ready_download(folder.path(), program, "new program");
    app->mode = mode::Pending{};  // a capture about to start
    // The download is ready, but the mode isn't idle. It must stay ready, still visible in the
    // view, with the program file untouched.
    frame();
    EXPECT_TRUE(restarted.empty()) << "the capture under way ends first";
    EXPECT_EQ(read_file(program), "old program");
    const auto view = app->update_view();
    ASSERT_TRUE(view && view->download);
    EXPECT_TRUE(std::holds_alternative<update::Ready>(*view->download));

    app->mode = mode::Idle{};
    frame();
    EXPECT_EQ(restarted, std::vector<fs::path>{program}) << "the new file is started by its path";
    EXPECT_EQ(read_file(program), "new program");
    EXPECT_EQ(fs::status(program).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The new bytes are in place, so the download's folder is no longer needed.
    EXPECT_FALSE(fs::exists(folder.path() / "download"));
    EXPECT_FALSE(host.sent<shell::command::Close>().empty()) << "the work was finished as on Quit";
    // Another idle frame: the ready download must have been used up by the first, or the program
    // would be installed and restarted again.
    frame();
    EXPECT_EQ(restarted.size(), 1u) << "one install per download";
}

TEST_F(AppUpdatesTest, AFailedReplaceChangesNothingAndShowsTheVerifiedFile) {
    // The program's folder is gone: the new bytes have nowhere to go.
    const fs::path missing = folder.path() / "gone" / "kivo";
    app->updates.latest = offer("0.5.0");
    app->start_update_download();
    // Kept in a variable because the checks below need the path of the downloaded file after the
    // attempt.
    const update::Ready ready = ready_download(folder.path(), missing, "new program");
    *download = ready;
    frame();
    EXPECT_TRUE(restarted.empty());
    EXPECT_FALSE(fs::exists(missing));
    // Unlike after a successful install, the download's folder is left, since the user is about to
    // be shown this file to put in place by hand.
    EXPECT_EQ(read_file(ready.file), "new program") << "the verified file stays";
    ASSERT_TRUE(app->toast);
    EXPECT_TRUE(app->toast->text.starts_with("Couldn't replace Kivo (")) << app->toast->text;
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], std::make_pair(DesktopAction::ShowInFolder, ready.file));
    // No restart took place, so the application must keep its window and go on running.
    EXPECT_TRUE(host.sent<shell::command::Close>().empty());
    const auto view = app->update_view();
    ASSERT_TRUE(view);
    // The failed attempt is cleared from the view, while the offer remains.
    EXPECT_FALSE(view->download);
}

}  // namespace
}  // namespace kivo::app
