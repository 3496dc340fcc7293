/*
 * Checks when the program may be replaced where it is, which file counts as the program, whether a
 * package owns it, and which download names are accepted. can_update_in_place combines an offer, a
 * path and two predicates, one for write access and one for packages, so most cases are decided by
 * the fixture without changing real permissions. The dpkg rules are tried on file lists written to
 * a temporary folder. One test reads the system's own lists instead, and so needs a machine where
 * dpkg manages dpkg and ls.
 */
#include "update/installed_copy.hpp"

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "platform/folders.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::update {
namespace {

namespace fs = std::filesystem;

// 64 hex digits, the length of a SHA-256, with a run of capitals so that the accepted case covers
// both letter cases.
constexpr const char* kDigest = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

// Fills in the Linux download alone, leaving the size and digest to the caller as the parts that
// decide whether the offer is complete.
Latest offering(std::uint64_t size, std::string sha256) {
    Latest latest{"0.5.0", "", {}};
    latest.downloads.linux = Download{"https://kivo.app/Kivo-0.5.0.AppImage", size, std::move(sha256)};
    return latest;
}

class InstalledCopy : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(program_) << "old"; }
    // Writable unless named in `read_only`.
    WritableTest writable() const {
        // The set is read at each call through `this`, so a test can change read_only_ between
        // checks. Paths match exactly: naming the folder does not make the file in it read-only.
        return [this](const fs::path& p) { return !read_only_.contains(p); };
    }
    // Passed in place of the real package check, so that the result doesn't hang on what the
    // system has installed.
    static bool not_packaged(const fs::path&) { return false; }
    test_support::TempDir dir_;
    fs::path program_ = dir_ / "Kivo.AppImage";
    std::set<fs::path> read_only_;
};

TEST_F(InstalledCopy, UpdatesInPlaceOnlyWithACompleteOfferAndAReplaceableFile) {
    struct Case {
        const char* what;
        Latest latest;
        bool expected;
    };
    Latest windows_only{"0.5.0", "", {}};
    windows_only.downloads.windows = Download{"https://kivo.app/k.exe", 10, kDigest};
    std::string beyond_f(kDigest);
    // Swapping one character keeps the length at 64, so the refusal can only be for the letter.
    beyond_f[0] = 'g';
    // Each refused row differs from the complete one in a single respect, so a failure points at
    // the rule that broke.
    const Case cases[] = {
        {"complete", offering(10, kDigest), true},
        {"no linux file", windows_only, false},
        {"size 0", offering(0, kDigest), false},
        {"63 digits", offering(10, std::string(kDigest).substr(1)), false},
        {"65 digits", offering(10, std::string(kDigest) + "0"), false},
        {"a letter beyond f", offering(10, beyond_f), false},
        {"no digest", offering(10, ""), false},
    };
    const Result<fs::path> copy = program_;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(can_update_in_place(c.latest, copy, writable(), not_packaged), c.expected);
    }
    // The offer is complete here, so the refusal comes from the failed lookup of the program file.
    EXPECT_FALSE(can_update_in_place(offering(10, kDigest), fail("no copy"), writable(), not_packaged));
}

TEST_F(InstalledCopy, ReplaceableOnlyAsAWritableRegularFileInAWritableFolder) {
    const auto latest = offering(10, kDigest);
    EXPECT_TRUE(is_replaceable(program_, writable()));

    // The file is read-only while its folder stays writable.
    read_only_ = {program_};
    EXPECT_FALSE(is_replaceable(program_, writable()));
    EXPECT_FALSE(can_update_in_place(latest, program_, writable(), not_packaged));

    // Now the reverse: the file is writable but its folder is not, and a swap by rename has to
    // change the folder's entries.
    read_only_ = {dir_.path()};
    EXPECT_FALSE(is_replaceable(program_, writable()));
    EXPECT_FALSE(can_update_in_place(latest, program_, writable(), not_packaged));

    // With everything writable again, the refusals below come from what each path is: a folder, a
    // link, or nothing at all.
    read_only_.clear();
    const fs::path folder = dir_ / "folder.AppImage";
    fs::create_directory(folder);
    const fs::path link = dir_ / "link.AppImage";
    fs::create_symlink(program_, link);
    EXPECT_FALSE(is_replaceable(folder, writable()));
    // Refused even though the link's target is itself replaceable.
    EXPECT_FALSE(is_replaceable(link, writable()));
    EXPECT_FALSE(is_replaceable(dir_ / "missing.AppImage", writable()));
}

TEST_F(InstalledCopy, IsTheAppImageWhenRunningFromOneElseTheRunningFile) {
    const fs::path self = dir_ / "exe";
    fs::create_symlink(program_, self);
    // A path in the first argument wins and is returned as given, without needing to exist.
    EXPECT_EQ(platform::find_program_file("/opt/Kivo.AppImage", self).value(), "/opt/Kivo.AppImage");
    // Without one, the second argument is resolved through its link to the real program. An empty
    // string counts the same as null.
    EXPECT_EQ(platform::find_program_file(nullptr, self).value(), program_);
    EXPECT_EQ(platform::find_program_file("", self).value(), program_);
    EXPECT_FALSE(platform::find_program_file(nullptr, dir_ / "none").has_value());
    // The real one names this test program, and is the file the start-at-login entry names.
    ASSERT_TRUE(installed_copy().has_value());
    EXPECT_EQ(installed_copy()->filename(), "update_tests");
    // Comparing addresses shows that both functions return a reference to one shared object, not
    // two equal results.
    EXPECT_EQ(&installed_copy(), &platform::program_file());
}

TEST_F(InstalledCopy, ACopyThePackageManagerInstalledIsLeftToIt) {
    const auto latest = offering(10, kDigest);
    std::set<fs::path> packaged;
    // Holds the set by reference, so the assignments below change its answers.
    const PackagedTest by_package = [&](const fs::path& p) { return packaged.contains(p); };
    EXPECT_TRUE(can_update_in_place(latest, program_, writable(), by_package));
    packaged = {program_};
    EXPECT_FALSE(can_update_in_place(latest, program_, writable(), by_package));
    packaged = {dir_ / "other"};
    EXPECT_TRUE(can_update_in_place(latest, program_, writable(), by_package));
}

TEST_F(InstalledCopy, APackagedFileIsOneAFileListOfDpkgNames) {
    const fs::path info = dir_ / "info";
    fs::create_directory(info);
    std::ofstream(info / "kivo.list") << "/.\n/usr\n/usr/bin\n/usr/bin/kivo\n/usr/share/applications/kivo.desktop\n";
    // "/usr/bin/ls-extra" contains both "/usr/bin/ls" and "/bin/ls" as text, so /usr/bin/ls may be
    // matched only by the whole first line.
    std::ofstream(info / "coreutils.list") << "/bin/ls\n/usr/bin/ls-extra\n/usr/lib/tool";
    // Holds the path as a full line, so nothing but the file's name keeps it from counting.
    std::ofstream(info / "old.md5sums") << "0123 usr/local/bin/kivo\n/usr/local/bin/kivo\n";
    std::ofstream(info / "first.list") << "/opt/first";
    struct Case {
        const char* program;
        bool packaged;
    };
    const Case cases[] = {
        {"/usr/bin/kivo", true},
        {"/usr/bin/ls", true},          // listed by its name from before /usr was merged
        {"/usr/lib/tool", true},        // the last line has no line break
        {"/opt/first", true},           // the only line
        {"/usr/bin", true},
        {"/usr/bin/kiv", false},        // a prefix of a listed name
        {"/usr/bin/kivo2", false},      // a listed name is a prefix of it
        {"/usr/bin/ls-extra2", false},
        {"/bin/kivo", false},           // only /usr names may drop their /usr
        {"/usr/local/bin/kivo", false}, // only in a file that is no file list
        {"/home/u/.local/bin/kivo", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(listed_by_dpkg(c.program, info), c.packaged);
    }
    // A missing list folder means that nothing is packaged; it is not an error.
    EXPECT_FALSE(listed_by_dpkg("/usr/bin/kivo", dir_ / "no dpkg here"));
}

TEST_F(InstalledCopy, TheSystemsOwnPackageListsAreRead) {
    // Debian's own programs, one listed by its name from before /usr was merged.
    EXPECT_TRUE(installed_by_package("/usr/bin/dpkg"));
    // Where /bin is a link to /usr/bin, canonical gives /usr/bin/ls, though a list may still say
    // /bin/ls.
    EXPECT_TRUE(installed_by_package(fs::canonical("/bin/ls")));
    EXPECT_FALSE(installed_by_package(program_));
    // The package check is left to its default here. writable() says yes to this path, so the
    // refusal has to come from the package lists.
    EXPECT_FALSE(can_update_in_place(offering(10, kDigest), fs::path("/usr/bin/dpkg"), writable()));
    EXPECT_TRUE(can_update_in_place(offering(10, kDigest), program_, writable()));
}

TEST(ProgramFileName, KeepsAPlainAppImageName) {
    struct Case {
        const char* url;
        const char* name;  // null: refused
        // The name quoted in the error; rows with an accepted name leave it unused.
        const char* shown = "";
    };
    // The name is what follows the last slash, with characters such as spaces, "%", "?" and "="
    // dropped, not decoded: "K%C3%AFvo_1" becomes "KC3AFvo_1". The ending is checked after that,
    // so "Kivo.AppImage?x=1" turns into "Kivo.AppImagex1" and is refused. The ending is
    // case-sensitive and needs more than dots before it.
    const Case cases[] = {
        {"https://kivo.app/d/Kivo-0.5.0.AppImage", "Kivo-0.5.0.AppImage"},
        {"https://kivo.app/d/Kivo 0.5.0.AppImage", "Kivo0.5.0.AppImage"},
        {"https://kivo.app/d/K%C3%AFvo_1.AppImage", "KC3AFvo_1.AppImage"},
        {"Kivo.AppImage", "Kivo.AppImage"},
        {"https://kivo.app/d/", nullptr, ""},
        {"https://kivo.app/d/Kivo.AppImage?x=1", nullptr, "Kivo.AppImagex1"},
        {"https://kivo.app/d/.AppImage", nullptr, ".AppImage"},
        {"https://kivo.app/d/Kivo.appimage", nullptr, "Kivo.appimage"},
        {"https://kivo.app/d/Kivo.exe", nullptr, "Kivo.exe"},
        {"https://kivo.app/d/..AppImage", nullptr, "..AppImage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto name = program_file_name(c.url);
        if (c.name) {
            ASSERT_TRUE(name.has_value()) << name.error().full();
            EXPECT_EQ(*name, c.name);
        } else {
            ASSERT_FALSE(name.has_value()) << *name;
            EXPECT_EQ(name.error().full(), std::string("the website lists an unexpected installer (") + c.shown + ")");
        }
    }
}

}  // namespace
}  // namespace kivo::update
