/*
 * Runs install_update on real files in a temporary folder and checks what is left on disk. The
 * fixture lays out an old program and a downloaded new one; a test may then spoil one of them
 * before it calls install_update with a Ready and with callbacks that record being called. Success
 * must swap the program, remove the download folder and run both callbacks, while a failure must
 * leave no extra file beside the program and ask for no restart. The last test pins down the
 * digest code that the others rely on.
 */
#include "update/install.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"
#include "update/sha256.hpp"

namespace kivo::update {
namespace {

namespace fs = std::filesystem;

// The expected digests come from the same Sha256 class that is tested against fixed values at the
// end.
std::string digest_of(std::string_view bytes) {
    Sha256 d;
    d.add(bytes);
    return d.hex();
}

// A file that can't be opened reads as an empty string, so a missing program shows up as a failed
// comparison and not as an exception.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Keeps the set-user-ID, set-group-ID and sticky bits along with the permissions, and drops the
// file type. After a failed stat the zeroed struct gives mode 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// A program folder holding the old program, and a download folder holding
// the verified new one.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(app_);
        fs::create_directory(download_);
        // Written before its chmod, because on Linux a write by an ordinary user clears the
        // set-user-ID bit.
        std::ofstream(program_, std::ios::binary) << "old program";
        ::chmod(program_.c_str(), 04751);
        // The download gets mode 0600, so a swapped program with 0751 can only have taken its mode
        // from the old one.
        std::ofstream(file_, std::ios::binary) << new_bytes_;
        ::chmod(file_.c_str(), 0600);
    }
    // The digest is taken from new_bytes_ and not from file_, so a test can alter or remove the
    // file and still pass the digest of the right bytes.
    Ready ready() const { return Ready{file_, program_, download_, digest_of(new_bytes_)}; }
    // Both callbacks write to the fixture through `this`, so they must not outlive the test.
    AfterInstall after() {
        return {[this] { finished_ = true; }, [this](const fs::path& p) { restarted_with_ = p; }};
    }
    void expect_nothing_swapped() const {
        EXPECT_EQ(contents(program_), "old program");
        EXPECT_EQ(mode_of(program_), 04751u);
        // The program is the single entry; a temporary copy left beside it would make two.
        EXPECT_EQ(std::distance(fs::directory_iterator(app_), fs::directory_iterator()), 1);
        EXPECT_FALSE(finished_);
        EXPECT_FALSE(restarted_with_);
        EXPECT_TRUE(fs::exists(file_));
    }

    // Declared first, since the paths below are initialised from it in order of declaration.
    test_support::TempDir dir_;
    fs::path app_ = dir_ / "app";
    fs::path download_ = dir_ / "download";
    fs::path program_ = app_ / "Kivo.AppImage";
    fs::path file_ = download_ / "Kivo-0.5.0.AppImage";
    // The telling words follow 200,000 filler bytes, so a copy that stops early compares unequal.
    std::string new_bytes_ = std::string(200'000, 'n') + "new program";
    bool finished_ = false;
    std::optional<fs::path> restarted_with_;
};

TEST_F(Install, SwapsKeepsTheModeWithoutSetIdAndRestartsThePath) {
    ASSERT_TRUE(install_update(ready(), after()).has_value());
    EXPECT_EQ(contents(program_), new_bytes_);
    // The old mode 04751 loses its set-user-ID bit and keeps 0751.
    EXPECT_EQ(mode_of(program_), 0751u);
    EXPECT_TRUE(finished_);
    EXPECT_EQ(restarted_with_, program_);
    // Nothing beside the program, and the download folder is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(app_), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(download_));
}

TEST_F(Install, AFileChangedAfterItsCheckReplacesNothing) {
    // The first 200,000 bytes still match; the difference is in the tail, so the whole file has to
    // be hashed to notice it.
    std::ofstream(file_, std::ios::binary) << std::string(200'000, 'n') + "evil program";
    const auto done = install_update(ready(), after());
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().full(), "the download doesn't match the website's checksum");
    expect_nothing_swapped();
}

TEST_F(Install, AProgramThatCannotBeReplacedLeavesNothingBehind) {
    // A folder in the program's place: the rename over it fails after the copy.
    fs::remove(program_);
    fs::create_directory(program_);
    // With a file in it, the folder can't be cleared by a plain remove either.
    std::ofstream(program_ / "keep") << "x";
    ::chmod(program_.c_str(), 04751);
    const auto done = install_update(ready(), after());
    ASSERT_FALSE(done.has_value());
    EXPECT_NE(done.error().full().find("replacing " + program_.string()), std::string::npos) << done.error().full();
    EXPECT_TRUE(fs::is_directory(program_));
    EXPECT_EQ(std::distance(fs::directory_iterator(app_), fs::directory_iterator()), 1);
    EXPECT_FALSE(finished_);
    EXPECT_FALSE(restarted_with_);
}

TEST_F(Install, AMissingDownloadReplacesNothing) {
    fs::remove(file_);
    const auto done = install_update(ready(), after());
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(contents(program_), "old program");
    EXPECT_EQ(std::distance(fs::directory_iterator(app_), fs::directory_iterator()), 1);
    EXPECT_FALSE(restarted_with_);
}

TEST(Sha256Digest, KnownValuesAndCaseBlindComparison) {
    EXPECT_EQ(digest_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Sha256 pieces;
    // "abc" fed in two parts must give the digest of the whole, so state has to carry over from
    // one add to the next.
    pieces.add("a");
    pieces.add("bc");
    EXPECT_EQ(pieces.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(same_digest("ABCdef", "abcDEF"));
    // "abc" is a prefix of "abcd", so comparing just the shorter length would wrongly call them
    // equal.
    EXPECT_FALSE(same_digest("abc", "abcd"));
    EXPECT_FALSE(same_digest("abc", "abd"));
}

}  // namespace
}  // namespace kivo::update
