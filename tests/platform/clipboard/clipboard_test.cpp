#include "platform/clipboard.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/image_codecs.hpp"
#include "platform/desktop.hpp"
#include "platform/selection_transfer.hpp"
#include "test_support/png_header.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;
using test_support::run_process;
using Pictures = Result<std::vector<RgbaImage>>;

// A picture with every alpha kind: opaque, clear and in between.
RgbaImage sample_picture() {
    RgbaImage image = RgbaImage::filled(5, 3, 0xFF0000FFu);
    image.at(1, 0)[3] = 0;
    image.at(2, 1)[0] = 17;
    image.at(2, 1)[3] = 128;
    image.at(4, 2)[1] = 200;
    return image;
}

std::string bytes_of(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

class ClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The clipboard belongs to the whole display: a private one keeps
        // tests that run side by side from taking it from each other.
        display_ready = test_support::start_private_display() && desktop().available();
    }
    void SetUp() override {
        ASSERT_TRUE(display_ready) << "no X server for the clipboard";
    }
    // An xclip still serving the clipboard ends once it loses it, and with it
    // the last client but ours, so that the private server can end with us.
    void TearDown() override {
        if (display_ready) (void)copy_text("");
    }

    // What another program reads for `target`.
    static std::string xclip_out(const std::string& target) {
        auto r = run_process({"xclip", "-o", "-selection", "clipboard", "-t", target});
        EXPECT_EQ(r.status, 0) << "xclip -o -t " << target;
        return r.out;
    }
    // Another program puts `bytes` on the clipboard as `target` (it keeps
    // serving them in the background until someone else takes the clipboard).
    void xclip_in(const std::string& target, const std::string& bytes) {
        const fs::path file = dir.path() / "xclip-input";
        std::ofstream(file, std::ios::binary) << bytes;
        ASSERT_EQ(run_process({"xclip", "-i", "-selection", "clipboard", "-t", target}, file,
                              test_support::Output::Discard)
                      .status, 0);
        // xclip takes the clipboard from its background copy, a moment later.
        ASSERT_TRUE(test_support::wait_until([&] {
            return run_process({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}).out.find(target) !=
                   std::string::npos;
        }));
    }
    fs::path write_png(const std::string& name, const RgbaImage& picture) {
        const fs::path p = dir.path() / name;
        std::ofstream(p, std::ios::binary) << bytes_of(*encode_png(picture));
        return p;
    }

    static inline bool display_ready = false;
    test_support::TempDir dir;
};

TEST_F(ClipboardTest, TextReachesOtherPrograms) {
    const std::string text = "Grüße — $(not run) ✓\nline two";
    ASSERT_TRUE(copy_text(text).has_value());
    EXPECT_EQ(xclip_out("UTF8_STRING"), text);
}

TEST_F(ClipboardTest, TextMustBeUtf8) {
    const auto r = copy_text("bad \xff");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().full(), "the text is not valid UTF-8");
}

TEST_F(ClipboardTest, APictureGoesOutAsPng) {
    const RgbaImage picture = sample_picture();
    ASSERT_TRUE(copy_image(picture).has_value());
    const std::string png = xclip_out("image/png");
    auto decoded = decode_png({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
    ASSERT_TRUE(decoded.has_value()) << decoded.error().full();
    EXPECT_EQ(*decoded, picture);
    // And comes back as the clipboard's picture.
    EXPECT_EQ(clipboard_bitmap().value(), std::optional<RgbaImage>(picture));
}

TEST_F(ClipboardTest, AFileListGoesOutInBothForms) {
    const std::vector<fs::path> files = {"/tmp/a b.png", "/tmp/ü%.gif"};
    ASSERT_TRUE(copy_files(files).has_value());
    EXPECT_EQ(xclip_out("text/uri-list"), "file:///tmp/a%20b.png\r\nfile:///tmp/%C3%BC%25.gif\r\n");
    EXPECT_EQ(xclip_out("x-special/gnome-copied-files"), "copy\nfile:///tmp/a%20b.png\nfile:///tmp/%C3%BC%25.gif");
    EXPECT_EQ(clipboard_files(), files);
}

TEST_F(ClipboardTest, CopiedPictureFilesWinOverABitmap) {
    RgbaImage first = sample_picture();
    RgbaImage second = RgbaImage::filled(2, 2, 0xFF00FF00u);
    const fs::path a = write_png("first.png", first);
    const fs::path b = write_png("second.png", second);
    const fs::path text = dir.path() / "notes.txt";
    std::ofstream(text) << "not a picture";

    xclip_in("text/uri-list", "file://" + a.string() + "\r\n# a comment\r\nfile://" + text.string() +
                                  "\r\nfile://" + b.string() + "\r\n");
    EXPECT_EQ(clipboard_files(), (std::vector<fs::path>{a, text, b}));
    EXPECT_EQ(clipboard_images(), Pictures(std::vector<RgbaImage>{first, second}));
    EXPECT_EQ(clipboard_image(), std::optional<RgbaImage>(first));
}

TEST_F(ClipboardTest, ABitmapAloneIsThePicture) {
    const RgbaImage picture = sample_picture();
    xclip_in("image/png", bytes_of(*encode_png(picture)));
    EXPECT_EQ(clipboard_files(), std::vector<fs::path>{});
    EXPECT_EQ(clipboard_image(), std::optional<RgbaImage>(picture));
    EXPECT_EQ(clipboard_images(), Pictures(std::vector<RgbaImage>{picture}));
}

TEST_F(ClipboardTest, CopiedFilesThatAreNoPicturesAreRefusedWithoutReadingThem) {
    // A sparse 3 GiB file and a FIFO nobody writes to: neither may be read whole or wait.
    const fs::path big = dir.path() / "big.png";
    std::ofstream(big).close();
    fs::resize_file(big, 3ull << 30);
    const fs::path fifo = dir.path() / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RgbaImage picture = sample_picture();
    const fs::path good = write_png("good.png", picture);
    xclip_in("text/uri-list", "file://" + big.string() + "\r\nfile://" + fifo.string() + "\r\nfile://" +
                                  good.string() + "\r\n");
    EXPECT_EQ(clipboard_images(), Pictures(std::vector<RgbaImage>{picture}));
}

TEST_F(ClipboardTest, ANonLocalEntrySpoilsTheWholeList) {
    xclip_in("text/uri-list", "file:///tmp/a.png\r\nhttps://example.com/b.png\r\n");
    EXPECT_EQ(clipboard_files(), std::vector<fs::path>{});
    EXPECT_EQ(clipboard_images(), Pictures(std::vector<RgbaImage>{}));
}

TEST_F(ClipboardTest, APictureBeyondTheDecodeLimitIsRefused) {
    // A PNG header that declares 60000 × 60000 pixels: far past the limit.
    const auto declared = test_support::with_declared_size(*encode_png(RgbaImage::filled(1, 1, 0xFFFFFFFFu)), 60000,
                                                           60000);
    EXPECT_EQ(decode_image(declared).error().full(),
              "decoding the PNG picture: the picture is too large: 60000 x 60000 pixels would take more than 512 MiB when decoded");
    const std::string png = bytes_of(declared);
    xclip_in("image/png", png);
    EXPECT_EQ(clipboard_bitmap().error().text(), "Clipboard picture too large");
    EXPECT_EQ(clipboard_images().error().text(), "Clipboard picture too large");
    EXPECT_EQ(clipboard_image(), std::nullopt);
}

// Why a picture the clipboard offered was refused: its size, which the user
// can change, or its bytes.
TEST(ClipboardPicture, ARefusedPictureSaysWhy) {
    const auto png = *encode_png(RgbaImage::filled(4, 3, 0xFF0000FFu));
    auto cut = png;
    cut.resize(png.size() / 2);
    const std::vector<std::uint8_t> text{'h', 'e', 'l', 'l', 'o'};
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {test_support::with_declared_size(png, 60000, 60000), "Clipboard picture too large"},
        {test_support::with_declared_size(png, 16384, 8193), "Clipboard picture too large"},
        // A size within the limit, but the pixels are not there.
        {test_support::with_declared_size(png, 64, 64), "Clipboard picture damaged"},
        {cut, "Clipboard picture damaged"},
        {text, "Clipboard picture damaged"},
        {{}, "Clipboard picture damaged"},
    };
    for (const auto& [bytes, why] : cases) {
        auto picture = decode_clipboard_picture(bytes);
        ASSERT_FALSE(picture) << why;
        EXPECT_EQ(picture.error().text(), why);
    }
    EXPECT_EQ(decode_clipboard_picture(png).value(), RgbaImage::filled(4, 3, 0xFF0000FFu));
}

TEST_F(ClipboardTest, CopiedFilesOverThePasteBudgetAreRefusedTogether) {
    // A small picture, then one whose header declares 16384² (1 GiB on its
    // own): the list passes the budget before anything of the second is decoded.
    const fs::path small = write_png("small.png", sample_picture());
    const fs::path huge = dir.path() / "huge.png";
    const auto declared =
        test_support::with_declared_size(*encode_png(RgbaImage::filled(1, 1, 0xFFFFFFFFu)), 16384, 16384);
    std::ofstream(huge, std::ios::binary) << bytes_of(declared);
    xclip_in("text/uri-list", "file://" + small.string() + "\r\nfile://" + huge.string() + "\r\n");
    const auto pictures = clipboard_images();
    ASSERT_FALSE(pictures.has_value());
    EXPECT_EQ(pictures.error().full(),
              "reading huge.png: the pasted pictures may take at most 1024 MiB together when decoded, and a 16384 x 16384 "
              "picture would pass that");
}

TEST(ClipboardPictureCap, APayloadPastTheCapIsTooLarge) {
    struct Case {
        std::size_t bytes;
        bool taken;
    };
    for (const Case& c : {Case{0, true}, Case{kMaxClipboardPictureBytes, true}, Case{kMaxClipboardPictureBytes + 1, false}}) {
        SCOPED_TRACE(c.bytes);
        const auto checked = check_clipboard_picture_size(c.bytes);
        EXPECT_EQ(checked.has_value(), c.taken);
        if (!c.taken) {
            EXPECT_EQ(checked.error().full(),
                      "Clipboard picture too large: 268435457 bytes, more than the 256 MiB a clipboard picture may hold");
        }
    }
}

TEST(Unpremultiply, StraightensPartlyClearPixels) {
    struct Case {
        std::array<std::uint8_t, 4> in, out;
    };
    const std::vector<Case> cases = {
        {{64, 32, 0, 128}, {128, 64, 0, 128}},
        {{10, 20, 30, 255}, {10, 20, 30, 255}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{9, 9, 9, 0}, {9, 9, 9, 0}},        // clear pixels are copied as they are
        {{200, 1, 0, 100}, {255, 3, 0, 100}},  // clamped at 255
        {{1, 1, 1, 1}, {255, 255, 255, 1}},
    };
    for (const Case& c : cases) {
        const RgbaImage out = unpremultiply_rgba(1, 1, c.in);
        ASSERT_EQ(out.width, 1u);
        EXPECT_EQ(std::vector<std::uint8_t>(out.pixels.begin(), out.pixels.end()),
                  std::vector<std::uint8_t>(c.out.begin(), c.out.end()))
            << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << "," << int(c.in[3]);
    }
    const std::vector<std::uint8_t> short_pixels(4 * 3, 255);
    const RgbaImage none = unpremultiply_rgba(2, 2, short_pixels);
    EXPECT_EQ(none.width, 0u);
    EXPECT_EQ(none.height, 0u);
    EXPECT_TRUE(none.pixels.empty());
}

// A transfer in pieces from a fake owner of the clipboard: the intake
// refuses as soon as the announced size or the bytes taken pass the limit,
// and takes every piece of a content within it.
TEST(SelectionIntake, RefusesAsSoonAsTheContentPassesTheLimit) {
    const std::string piece(1000, 'x');
    const auto bytes = [](const std::string& s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
    struct Case {
        const char* name;
        std::size_t announced, pieces, limit;
        std::optional<std::size_t> refused_at;  // pieces taken before the refusal (0: at the announcement)
        const char* cause;
    };
    const Case cases[] = {
        {"announced past the limit", 100'000, 100, 50'000, 0, "at least 100000 bytes, more than the 50000 bytes"},
        {"announced too little, sent past the limit", 1'000, 100, 10'240, 10, "11000 bytes, more than the 10 KiB"},
        {"within the limit", 100'000, 100, 100'000, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SelectionIntake intake(c.limit);
        std::size_t taken = 0;
        Result<void> r = intake.announce(c.announced);
        while (r && taken < c.pieces) {
            r = intake.take(bytes(piece));
            if (r) ++taken;
        }
        if (!c.refused_at) {
            EXPECT_TRUE(r) << c.name;
            EXPECT_EQ(intake.take_bytes().size(), c.pieces * piece.size()) << c.name;
            continue;
        }
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(taken, *c.refused_at) << c.name;
        EXPECT_EQ(r.error().text(), "Clipboard picture too large") << c.name;
        EXPECT_TRUE(r.error().full().find(c.cause) != std::string::npos) << c.name << ": " << r.error().full();
        EXPECT_LE(intake.progress().received, c.limit) << c.name;
    }
}

// Another program (xclip) sends a large content in pieces: it all arrives,
// its progress heard piece by piece. (Its refusal past the limit is the
// intake's, above: xclip waits for ever on a transfer cut short.)
TEST_F(ClipboardTest, AContentInPiecesArrivesWholeWithItsProgressHeard) {
    std::string content(8 << 20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 4099);
    xclip_in("application/x-kivo-test", content);

    std::vector<TransferProgress> heard;
    const auto watch = [&](TransferProgress p) { heard.push_back(p); };
    auto whole = read_clipboard_target("application/x-kivo-test", 16 << 20, watch);
    ASSERT_TRUE(whole && *whole) << (whole ? "nothing came" : whole.error().full());
    EXPECT_TRUE((*whole)->view() == content) << (*whole)->size() << " bytes came";
    ASSERT_GE(heard.size(), 3u) << "the content came in one piece";
    EXPECT_EQ(heard.front().received, 0u);
    EXPECT_EQ(heard.back().received, content.size());
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end(), [](auto a, auto b) { return a.received < b.received; }));
}

// A small content that xclip sends in one piece, read with a limit below its
// size: refused by its length, with nothing of it kept.
TEST_F(ClipboardTest, AContentInOnePiecePastTheLimitIsRefused) {
    xclip_in("application/x-kivo-test", std::string(4096, 'k'));
    std::vector<TransferProgress> heard;
    auto read = read_clipboard_target("application/x-kivo-test", 1024, [&](TransferProgress p) { heard.push_back(p); });
    ASSERT_FALSE(read.has_value()) << "the content was taken";
    EXPECT_EQ(read.error().full(), "Clipboard picture too large: 4096 bytes, more than the 1 KiB a clipboard picture may hold");
    EXPECT_TRUE(heard.empty()) << "a content in one piece was heard as pieces";
    // Within the limit it all comes.
    auto whole = read_clipboard_target("application/x-kivo-test", 4096);
    ASSERT_TRUE(whole && *whole);
    EXPECT_EQ((*whole)->view(), std::string(4096, 'k'));
}

}  // namespace
}  // namespace kivo::platform
