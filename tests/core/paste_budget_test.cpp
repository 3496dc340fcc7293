// The picture files of one paste share one budget of decoded pixels, checked
// from each PNG's header before it is decoded; over it nothing is returned.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bmp_writer.hpp"
#include "core/image_codecs.hpp"
#include "core/webp_writer.hpp"
#include "test_support/png_header.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// The check is an EXPECT because ASSERT macros cannot be used in a function that returns a value;
// a failed encode therefore yields an empty vector.
std::vector<std::uint8_t> png_of(std::uint32_t side) {
    auto png = encode_png(RgbaImage::filled(side, side, 0xFF3366CCu));
    EXPECT_TRUE(png);
    return png ? *png : std::vector<std::uint8_t>{};
}

// A file of the list: a picture of `side`² declaring `declared`² (0: itself),
// or text when side is 0.
struct Entry {
    std::uint32_t side;
    std::uint32_t declared = 0;
};

// The index gives the file its name, f0.png, f1.png and so on, which the expected refusals quote.
// Calling it again with the same index and kind overwrites the file.
fs::path write_entry(const fs::path& dir, std::size_t i, const Entry& e) {
    std::string name = "f";
    name += std::to_string(i);
    name += e.side ? ".png" : ".txt";
    const fs::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    if (!e.side) {
        out << "not a picture";
        return path;
    }
    auto bytes = png_of(e.side);
    // The header alone is changed; the pixel data still belongs to the small picture, so decoding
    // such a file fails even where its declared size fits.
    if (e.declared) bytes = test_support::with_declared_size(bytes, e.declared, e.declared);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct PasteCase {
    const char* name;
    std::vector<Entry> files;
    // In bytes of decoded RGBA, four for each pixel.
    std::uint64_t total;
    std::size_t pictures;  // how many come back when the list is taken
    std::string refusal;   // else a piece of the error
};

TEST(PasteBudget, ListsOverTheBudgetAreRefusedWhole) {
    constexpr std::uint64_t kMiB = 1 << 20;
    // Sides 100, 200 and 300 take 40,000 + 160,000 + 360,000 = 560,000 bytes and fit in 1,048,576,
    // while three of side 300 take 1,080,000. A 16384² picture is exactly 1 GiB, so the 400 bytes
    // of the 10² one before it tip the sum over. The damaged file declares 160,000 bytes, which
    // fit, so its refusal comes from the decoder.
    const PasteCase cases[] = {
        {"three pictures within 1 MiB", {{100}, {200}, {300}}, kMiB, 3, ""},
        {"a text file among them is skipped", {{100}, {0}, {100}}, kMiB, 2, ""},
        {"the third passes 1 MiB: none are returned", {{300}, {300}, {300}}, kMiB, 0,
         "the pasted pictures may take at most 1 MiB together when decoded, and a 300 x 300 picture would pass that"},
        {"a header declaring 16384² after a small picture passes 1 GiB: refused before its data is read",
         {{10}, {1, 16384}}, kMaxPastedBytes, 0, "reading f1.png: the pasted pictures may take at most 1024 MiB together"},
        // 11585² RGBA is 22,012 bytes short of 512 MiB; a 100² picture is 40,000.
        {"files declaring 11585² after a small one", {{100}, {1, 11585}, {1, 11585}, {1, 11585}, {1, 11585}, {1, 11585},
                                                          {1, 11585}, {1, 11585}, {1, 11585}},
         512 * kMiB, 0, "at most 512 MiB together"},
        {"a damaged picture refuses the list rather than dropping out of it", {{100}, {1, 200}}, kMiB, 0,
         "reading f1.png: decoding the PNG picture"},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, as the file names repeat.
        test_support::TempDir dir;
        std::vector<fs::path> paths;
        for (std::size_t i = 0; i < c.files.size(); ++i) paths.push_back(write_entry(dir.path(), i, c.files[i]));
        auto pictures = decode_image_files(paths, c.total);
        if (c.refusal.empty()) {
            ASSERT_TRUE(pictures) << pictures.error().full();
            EXPECT_EQ(pictures->size(), c.pictures);
            continue;
        }
        ASSERT_FALSE(pictures);
        EXPECT_NE(pictures.error().full().find(c.refusal), std::string::npos) << pictures.error().full();
    }
}

TEST(PasteBudget, HeadersThatDeclareTheirSizeAreCountedBeforeDecoding) {
    struct Kind {
        const char* name;
        Result<std::vector<std::uint8_t>> bytes;
        bool declared;
    };
    const RgbaImage picture = RgbaImage::filled(30, 20, 0xFF3366CCu);
    // A PNG or WebP is charged to the budget when its header is checked, a BMP when it is decoded.
    Kind kinds[] = {
        {"PNG", encode_png(picture), true},
        {"WebP", encode_webp(picture), true},
        {"BMP, decoded to be counted", encode_bmp(picture, BmpPixels::Rgb24), false},
    };
    test_support::TempDir dir;
    for (Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(kind.bytes);
        // Without an extension, the name gives no hint of the format.
        const fs::path path = dir.path() / "picture";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read below.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(kind.bytes->data()), static_cast<std::streamsize>(kind.bytes->size()));
        DecodeBudget budget(1 << 20, "the pasted pictures");
        auto files = check_picture_files(std::span(&path, 1), budget);
        ASSERT_TRUE(files) << files.error().full();
        ASSERT_EQ(files->size(), 1u);
        EXPECT_EQ(files->front().declared.has_value(), kind.declared);
        // The picture takes 30 x 20 x 4 = 2,400 bytes, so 1,046,176 are left after a declared size
        // and the full 1,048,576 after a BMP.
        EXPECT_EQ(budget.left(), (1u << 20) - (kind.declared ? 30u * 20 * 4 : 0u));
        auto decoded = decode_picture_file(files->front(), budget);
        ASSERT_TRUE(decoded) << decoded.error().full();
        EXPECT_EQ(decoded->width, 30u);
        // The same amount is left for all three kinds: decoding charges the BMP now and the other
        // two not a second time.
        EXPECT_EQ(budget.left(), (1u << 20) - 30u * 20 * 4) << "each picture is counted once";
    }
}

TEST(PasteBudget, APictureThatGrewSinceItsHeaderWasReadIsRefused) {
    test_support::TempDir dir;
    const fs::path path = write_entry(dir.path(), 0, {10});
    DecodeBudget budget(1 << 20, "the pasted pictures");
    auto files = check_picture_files(std::span(&path, 1), budget);
    ASSERT_TRUE(files && files->size() == 1u);
    // Replaces the checked file under the same name. The new picture needs 360,000 bytes, which
    // the budget still has, so it is refused for exceeding the 400 bytes its old header declared.
    write_entry(dir.path(), 0, {300});
    auto decoded = decode_picture_file(files->front(), budget);
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().full().find("too large"), std::string::npos) << decoded.error().full();
}

TEST(PasteBudget, OtherFormatsAreDecodedWithWhatIsLeft) {
    // Only 40,000 bytes are left after the first picture: a 200² one (160,000
    // bytes) in a format without a header check here is refused by its decoder.
    DecodeBudget budget(80'000, "the pasted pictures");
    // Takes 100 x 100 x 4 = 40,000 of the 80,000 bytes.
    auto first = decode_image_within(png_of(100), budget);
    ASSERT_TRUE(first);
    EXPECT_EQ(budget.left(), 40'000u);
    auto bmp = encode_bmp(RgbaImage::filled(200, 200, 0xFF000000u), BmpPixels::Rgb24);
    ASSERT_TRUE(bmp);
    auto second = decode_image_within(*bmp, budget);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().full().find("too large"), std::string::npos) << second.error().full();
    // A refused picture leaves the budget as it was.
    EXPECT_EQ(budget.left(), 40'000u);
}

}  // namespace
}  // namespace kivo
