/*
 * Checks the command-line switches that write the program's icon and its installer artwork. Most
 * tests call run_artwork_switch directly through the fixture and read the written files back,
 * partly through a small ICO parser and raw BMP header fields. No value back means the arguments
 * are not such a switch, 0 means success, and anything else is a failure explained on stderr. The
 * last test starts the built program itself to show the switches work without a display.
 */
#include "main/artwork_switches.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/image.hpp"
#include "core/image_codecs.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::startup {
namespace {

namespace fs = std::filesystem;

using test_support::read_bytes;

// GoogleTest builds a new fixture for each test, so each starts with its own folder.
class ArtworkSwitches : public ::testing::Test {
protected:
    // Runs the switch and returns its outcome with what it wrote to stderr.
    std::pair<std::optional<int>, std::string> run(std::vector<std::string> args) {
        // The switch expects the program name in front, so tests list only what follows it.
        args.insert(args.begin(), "kivo");
        ::testing::internal::CaptureStderr();
        auto status = run_artwork_switch(args);
        return {status, ::testing::internal::GetCapturedStderr()};
    }

    test_support::TempDir dir_;
};

// Reads little-endian numbers, as ICO and BMP store them. Nothing checks the length here, so
// callers must know the bytes exist.
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// The offset counts from the start of the file, not from the end of the directory.
struct IcoEntry {
    std::uint32_t width, height, bits, size, offset;
};

// Reads the 6-byte header (0, type 1, number of pictures) and then 16 bytes for each picture. It
// uses EXPECT because ASSERT cannot leave a function that returns a value.
std::vector<IcoEntry> parse_ico(const std::vector<std::uint8_t>& b) {
    EXPECT_GE(b.size(), 6u);
    EXPECT_EQ(le16(b, 0), 0u);
    EXPECT_EQ(le16(b, 2), 1u);
    std::vector<IcoEntry> entries;
    const std::uint32_t count = le16(b, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The first entry starts at byte 6 and the second at 22.
        const std::size_t e = 6 + 16 * i;
        EXPECT_EQ(b[e + 2], 0);       // colour count
        EXPECT_EQ(b[e + 3], 0);       // reserved
        EXPECT_EQ(le16(b, e + 4), 0u);  // planes
        // Width and height have one byte each, so 256 does not fit and is stored as 0.
        entries.push_back({b[e] ? b[e] : 256u, b[e + 1] ? b[e + 1] : 256u, le16(b, e + 6), le32(b, e + 8),
                           le32(b, e + 12)});
    }
    return entries;
}

// A missing or extra argument, or a switch in other letter case, must give no value rather than an
// error, so the caller can treat the line as something else.
TEST_F(ArtworkSwitches, OtherCommandLinesAreNoSwitch) {
    const std::vector<std::vector<std::string>> lines{
        {},
        {"--write-icon", "a.png"},
        {"--write-icon", "a.png", "32", "extra"},
        {"--write-branding"},
        {"--write-branding", "a", "b"},
        {"--WRITE-ICON", "a.png", "32"},
        {"picture.png"},
    };
    for (const auto& line : lines) EXPECT_EQ(run(line).first, std::nullopt);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(ArtworkSwitches, IcoPathGetsNineFramesWhateverTheSize) {
    const fs::path path = dir_ / "kivo.ico";
    auto [status, err] = run({"--write-icon", path.string(), "48"});
    ASSERT_EQ(status, 0) << err;
    const auto bytes = read_bytes(path);
    const auto entries = parse_ico(bytes);
    ASSERT_EQ(entries.size(), 9u);
    const std::uint32_t sizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};
    // The pictures start right after the directory, at 6 + 16 * 9 = 150, and follow one another
    // without gaps; each size read moves this on to where the next must begin.
    std::uint32_t offset = 6 + 16 * 9;
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].width, sizes[i]);
        EXPECT_EQ(entries[i].height, sizes[i]);
        EXPECT_EQ(entries[i].bits, 32u);
        EXPECT_EQ(entries[i].offset, offset);
        // Checked first because taking a subspan beyond the end is undefined.
        ASSERT_LE(std::size_t(offset) + entries[i].size, bytes.size());
        auto frame = decode_png(std::span(bytes).subspan(offset, entries[i].size));
        ASSERT_TRUE(frame) << frame.error().full();
        EXPECT_EQ(frame->width, sizes[i]);
        offset += entries[i].size;
    }
    // After the ninth frame nothing may be left over in the file.
    EXPECT_EQ(offset, bytes.size());
    EXPECT_EQ(entries[3].width, 32u);
}

TEST_F(ArtworkSwitches, SinglePictureSizes) {
    struct Case {
        const char* file;
        const char* size;
        std::uint32_t side;
    };
    // A leading plus is accepted. Text that is not a plain number, such as "abc", "-5", "12x" or
    // nothing, falls back to 1024 instead of failing; real numbers outside the range are errors,
    // as the failure test below shows.
    const Case cases[] = {
        {"a.png", "64", 64}, {"b.png", "+64", 64}, {"c.png", "abc", 1024}, {"d.PNG", "", 1024},
        {"e.png", "-5", 1024}, {"f.png", "12x", 1024}, {"g.bmp", "40", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto [status, err] = run({"--write-icon", (dir_ / c.file).string(), c.size});
        ASSERT_EQ(status, 0) << err;
        auto picture = decode_image(read_bytes(dir_ / c.file));
        ASSERT_TRUE(picture) << picture.error().full();
        EXPECT_EQ(picture->width, c.side);
        EXPECT_EQ(picture->height, c.side);
        EXPECT_EQ(picture->at(0, 0)[3], 0);  // the icon's corner stays transparent
    }
}

// Only the lower-case extension gets the set of nine sizes. With ".ICO" the size argument counts,
// and the single picture starts at 6 + 16 = 22.
TEST_F(ArtworkSwitches, UpperCaseIcoIsOnePicture) {
    const fs::path path = dir_ / "kivo.ICO";
    auto [status, err] = run({"--write-icon", path.string(), "32"});
    ASSERT_EQ(status, 0) << err;
    const auto entries = parse_ico(read_bytes(path));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].width, 32u);
    EXPECT_EQ(entries[0].offset, 22u);
}

TEST_F(ArtworkSwitches, FailuresSayWhichSwitchAndWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* cause;  // part of the message after "write icon: "
    };
    // An ordinary file used as if it were a folder, so nothing can be created beneath it and the
    // write has to fail.
    const fs::path blocker = dir_ / "file";
    std::ofstream(blocker) << "x";
    // The upper limit is 4096, but 256 for an ICO. The two longest numbers exceed 32 and 64 bits
    // and must still be reported as out of range, not wrap round to a size that looks valid or
    // fall back to 1024.
    const std::vector<Case> cases{
        {{"--write-icon", (dir_ / "a.xyz").string(), "32"}, "\"xyz\" names no picture format"},
        {{"--write-icon", (dir_ / "noext").string(), "32"}, "no file extension"},
        {{"--write-icon", (dir_ / "big.png").string(), "4097"}, "1 to 4096"},
        {{"--write-icon", (dir_ / "zero.png").string(), "0"}, "1 to 4096"},
        {{"--write-icon", (dir_ / "huge.png").string(), "99999999999"}, "1 to 4096 pixels, not 99999999999"},
        {{"--write-icon", (dir_ / "huger.png").string(), "+999999999999999999999"}, "1 to 4096"},
        {{"--write-icon", (dir_ / "big.ICO").string(), "512"}, "1 to 256"},
        {{"--write-icon", (blocker / "a.png").string(), "16"}, "writing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        auto [status, err] = run(c.args);
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        // The prefix names the switch, and the cause is looked for anywhere after it.
        EXPECT_TRUE(err.starts_with("write icon: ")) << err;
        EXPECT_NE(err.find(c.cause), std::string::npos) << err;
    }
    auto [status, err] = run({"--write-branding", (blocker / "sub").string()});
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_TRUE(err.starts_with("write branding: ")) << err;
}

TEST_F(ArtworkSwitches, BrandingWritesFourFilesIntoNewFolders) {
    // None of the three nested folders exists yet, so the switch has to create them all.
    const fs::path folder = dir_ / "a" / "b" / "art";
    auto [status, err] = run({"--write-branding", folder.string()});
    ASSERT_EQ(status, 0) << err;
    struct File {
        const char* name;
        std::uint32_t width, height;
        std::uint32_t bits;  // 0 for PNG
    };
    // The @2x background is exactly twice 660 x 400.
    const File files[] = {
        {"dmg-background.png", 660, 400, 0},
        {"dmg-background@2x.png", 1320, 800, 0},
        {"installer-welcome.bmp", 164, 314, 24},
        {"installer-header.bmp", 150, 57, 24},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const auto bytes = read_bytes(folder / f.name);
        auto picture = decode_image(bytes);
        ASSERT_TRUE(picture) << picture.error().full();
        EXPECT_EQ(picture->width, f.width);
        EXPECT_EQ(picture->height, f.height);
        if (f.bits) {
            // A BMP's file header takes 14 bytes and its basic info header 40, together 54; the
            // bit depth is at byte 28 and the compression at 30.
            ASSERT_GE(bytes.size(), 54u);
            EXPECT_EQ(le16(bytes, 28), f.bits);
            EXPECT_EQ(le32(bytes, 30), 0u);  // uncompressed, no alpha mask
        }
    }
    auto header = decode_image(read_bytes(folder / "installer-header.bmp"));
    ASSERT_TRUE(header);
    // Two opposite corners of the 150 x 57 picture and two points inside must be pure white. Only
    // the three colour channels are compared.
    for (auto [x, y] : {std::pair{0u, 0u}, {149u, 56u}, {50u, 30u}, {97u, 5u}}) {
        const std::uint8_t* p = header->at(x, y);
        EXPECT_EQ(std::vector(p, p + 3), (std::vector<std::uint8_t>{255, 255, 255}));
    }
}

}  // namespace
}  // namespace kivo::startup

namespace kivo::startup {
namespace {

// The status stays -1 if the program could not be started here or did not exit normally.
struct ProgramRun {
    int status = -1;
    std::string err;
};

// Runs the built program with `args`, without a display, and collects its exit status and stderr.
ProgramRun run_program(const std::vector<std::string>& args) {
    const char* binary = std::getenv("KIVO_BINARY");
    if (!binary) return {};
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // The program's stderr now goes into the pipe. Both original ends are closed, as the copy
        // is enough.
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        unsetenv("DISPLAY");
        std::vector<char*> argv{const_cast<char*>(binary)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs a null pointer at the end of the list. The pointers before it refer to the
        // caller's strings, which stay alive in the child until the program replaces it.
        argv.push_back(nullptr);
        execv(binary, argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and buffered output inherited
        // from the test process.
        _exit(127);
    }
    // The parent must close its write end, or the read loop below would never see the end of the
    // data.
    close(pipe_fds[1]);
    ProgramRun run;
    char buffer[512];
    // Reads to the end before waiting, so a child that writes more than the pipe holds is not
    // stuck while the parent waits for it.
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, std::size_t(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Killed by a signal, the program has no exit code, and -1 keeps that from looking like
    // success.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(ArtworkSwitches, TheProgramWritesArtworkAndExitsWithoutAWindow) {
    // Skipped without the variable, because run_program would then report -1 and look like a
    // failing program.
    if (!std::getenv("KIVO_BINARY")) GTEST_SKIP() << "KIVO_BINARY is not set";
    const fs::path png = dir_ / "icon.png";
    ProgramRun ok = run_program({"--write-icon", png.string(), "+48"});
    ASSERT_EQ(ok.status, 0) << ok.err;
    auto picture = decode_png(read_bytes(png));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 48u);

    ProgramRun bad = run_program({"--write-icon", (dir_ / "icon.nope").string(), "48"});
    EXPECT_NE(bad.status, 0);
    // The message may stand anywhere in stderr here, since a whole program can print other lines
    // before it.
    EXPECT_TRUE(bad.err.find("write icon: ") != std::string::npos) << bad.err;

    ProgramRun branding = run_program({"--write-branding", (dir_ / "art").string()});
    ASSERT_EQ(branding.status, 0) << branding.err;
    for (const char* name : {"dmg-background.png", "dmg-background@2x.png", "installer-welcome.bmp",
                             "installer-header.bmp"})
        EXPECT_TRUE(fs::exists(dir_ / "art" / name)) << name;
}

}  // namespace
}  // namespace kivo::startup
