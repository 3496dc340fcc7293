#include "update/leftovers.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/folders.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::update {
namespace {

namespace fs = std::filesystem;

// A program folder and a runtime folder, as an update leaves them part-way
// through its swap: the download verified in "kivo-XXXXXX/kivo-update-XXXXXX"
// and the new program half-written beside the old one.
class InterruptedUpdate : public ::testing::Test {
protected:
    InterruptedUpdate() {
        fs::create_directories(programs);
        fs::create_directories(runtime);
        std::ofstream(program) << "old program";
    }

    // What the process doing the update makes, locked as it locks them:
    // its temporary folder, private and marked as it marks it, holds the
    // download's.
    struct Made {
        fs::path new_program;
        fs::path download;
        UniqueFd temp_mark;
        UniqueFd new_program_lock;
    };
    Made make_update_files(const std::string& temp_name) {
        Made made;
        const fs::path temp = runtime / temp_name;
        fs::create_directory(temp);
        fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
        auto mark = platform::mark_temp_dir(temp);
        EXPECT_TRUE(mark);
        if (mark) made.temp_mark = std::move(*mark);
        made.download = temp / "kivo-update-a1B2c3";
        fs::create_directories(made.download);
        std::ofstream(made.download / "Kivo-2.0.AppImage") << "new program";
        hold_download_folder(made.download);
        std::string sibling = new_program_pattern(program).string();
        const UniqueFd fd(::mkostemp(sibling.data(), O_CLOEXEC));
        EXPECT_TRUE(fd);
        EXPECT_EQ(::write(fd.get(), "new", 3), 3);
        auto locked = lock_new_program(fd.get());
        EXPECT_TRUE(locked);
        if (locked) made.new_program_lock = std::move(*locked);
        made.new_program = sibling;
        return made;
    }

    test_support::TempDir dir;
    const fs::path programs = dir.path() / "bin";
    const fs::path program = programs / "kivo";
    const fs::path runtime = dir.path() / "run";
};

// The process is killed in the swap; the next start removes both files, and
// nothing of what a living update holds, nor anything else.
TEST_F(InterruptedUpdate, AKillInTheSwapLeavesNothingAfterTheNextStart) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Made made = make_update_files("kivo-Zz9Yy8");
        (void)::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    std::ofstream(runtime / "kivo-Zz9Yy8" / "clipboard.png") << "another file of that process";
    std::ofstream(programs / ".kivo.new-notOurs") << "not a name the swap makes";
    std::ofstream(programs / ".other.new-a1B2c3") << "another program's";

    EXPECT_EQ(remove_interrupted_updates(program, runtime), 0u) << "the update still runs";
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    EXPECT_EQ(remove_interrupted_updates(program, runtime), 2u);
    std::size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(programs))
        beside += entry.path().filename().string().starts_with(".kivo.new-") ? 1 : 0;
    EXPECT_EQ(beside, 1u) << "only the file that is not the swap's stays";
    EXPECT_TRUE(fs::exists(programs / ".other.new-a1B2c3"));
    EXPECT_FALSE(fs::exists(runtime / "kivo-Zz9Yy8" / "kivo-update-a1B2c3"));
    EXPECT_TRUE(fs::exists(runtime / "kivo-Zz9Yy8" / "clipboard.png")) << "a folder still used is kept";
    EXPECT_TRUE(fs::exists(program));

    // Emptied, the process's folder goes as well.
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        make_update_files("kivo-Qq1Ww2");
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(second, nullptr, 0), second);
    EXPECT_EQ(remove_interrupted_updates(program, runtime), 2u);
    EXPECT_FALSE(fs::exists(runtime / "kivo-Qq1Ww2"));
    EXPECT_EQ(remove_interrupted_updates(std::nullopt, std::nullopt), 0u);
}

// This process's own update, downloaded and part-way through its swap, is
// never taken for a leftover.
TEST_F(InterruptedUpdate, ALivingUpdateKeepsItsFiles) {
    Made made = make_update_files("kivo-Aa1Bb2");
    EXPECT_EQ(remove_interrupted_updates(program, runtime), 0u);
    EXPECT_TRUE(fs::exists(made.new_program));
    EXPECT_TRUE(fs::exists(made.download / "Kivo-2.0.AppImage"));

    made.new_program_lock = UniqueFd();  // the swap ended without its rename
    EXPECT_EQ(remove_interrupted_updates(program, runtime), 1u);
    EXPECT_FALSE(fs::exists(made.new_program));
    EXPECT_TRUE(fs::exists(made.download / "Kivo-2.0.AppImage")) << "held for as long as this process lives";
}

// A folder of the user's named like a temporary folder of Kivo's, holding
// one named like a download's, is not Kivo's to remove.
TEST_F(InterruptedUpdate, AUsersFolderNamedLikeOursKeepsWhatItHolds) {
    const fs::path kept = runtime / "kivo-photos" / "kivo-update-a1B2c3" / "holiday.png";
    fs::create_directories(kept.parent_path());
    std::ofstream(kept) << "a picture";
    EXPECT_EQ(remove_interrupted_updates(program, runtime), 0u);
    EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
}  // namespace kivo::update
