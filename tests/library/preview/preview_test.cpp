/*
 * Checks which part of a picture becomes its library preview, how that part is scaled or kept, and
 * how previews are loaded from picture files, guides and videos. The crop rule is tested first by
 * itself; later tests build on it, since a file's preview must equal the crop and scaling applied
 * to the fully decoded picture. Synthetic gradients are written to a temporary folder and read
 * back through load_preview, so colours reveal positions. The last tests run the background loader
 * over channels, where closing either end is what makes it stop.
 */
#include "library/preview/preview.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "core/image_codecs.hpp"
#include "core/picture_writers.hpp"
#include "editor/child_peak.hpp"
#include "library/naming.hpp"
#include "library/preview/loader.hpp"
#include "resize/resize.hpp"
#include "test_support/files.hpp"
#include "test_support/resident_peak.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::library {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// The tile is 468 x 300, so a picture is wide when w * 300 > h * 468. A wide one is cut to c = h *
// 468 / 300 columns, rounded down: 1080 rows give 1684, and the left edge is (1920 - 1684) / 2 =
// 118. Others keep their full width and the top w * 300 / 468 rows: 1000 columns give 641. For
// 5000 x 1, c is 1 and the left edge is 4999 / 2 = 2499.
TEST(PreviewCrop, WideTallSmallAndEmpty) {
    struct Case {
        std::uint32_t w, h;
        // Listed as left, top, width, height and whether the cut is then scaled to the tile size.
        PreviewCrop crop;
    };
    const std::vector<Case> cases = {
        {1920, 1080, {118, 0, 1684, 1080, true}},  // wide: the middle, full height
        {1000, 3000, {0, 0, 1000, 641, true}},     // tall: the top
        {300, 200, {0, 0, 300, 192, false}},       // 90 000 <= 93 600: not wide; small, kept
        {400, 2000, {0, 0, 400, 256, false}},
        {468, 300, {0, 0, 468, 300, false}},
        {469, 300, {0, 0, 468, 300, false}},       // wide by one pixel; c = 468, not scaled
        {0, 0, {0, 0, 0, 0, false}},
        {5000, 1, {2499, 0, 1, 1, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(preview_crop(c.w, c.h), c.crop);
    }
}

// Red grows from 0 to 255 with x and green with y, so a preview pixel's colour tells which source
// pixel it came from. Every pixel is opaque.
RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
    RgbaImage image = RgbaImage::filled(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = image.at(x, y);
            // The divisor is held at 1 or more because a picture one pixel wide or high, such as
            // the 2000 x 1 one below, would otherwise divide by zero.
            p[0] = std::uint8_t(x * 255 / std::max(1u, w - 1));
            p[1] = std::uint8_t(y * 255 / std::max(1u, h - 1));
            p[2] = 40;
            p[3] = 255;
        }
    return image;
}

// Covers the three outcomes: a cut larger than the tile is filtered down to 468 x 300, a smaller
// one is copied pixel for pixel, and an empty picture gives an empty preview rather than an error.
TEST(Preview, ScaledToTheTileSizeOrKept) {
    const RgbaImage big = make_preview(gradient(1920, 1080));
    EXPECT_EQ(big.width, 468u);
    EXPECT_EQ(big.height, 300u);
    // The crop's left edge is x = 118 of 1920: red starts near 118 * 255 / 1919.
    EXPECT_NEAR(big.at(0, 0)[0], 118 * 255 / 1919, 3);
    // The cut keeps the full height, so the last preview row still ends near full green; the
    // tolerance of 3 leaves room for the filter.
    EXPECT_NEAR(big.at(467, 299)[1], 255, 3);

    const RgbaImage small = make_preview(gradient(300, 200));
    EXPECT_EQ(small.width, 300u);
    EXPECT_EQ(small.height, 192u);
    // The cut has all 300 columns, so column 299 is the source's last and its red is 299 * 255 /
    // 299 = 255 exactly.
    EXPECT_EQ(small.at(299, 191)[0], 255);  // copied, not filtered

    const RgbaImage empty = make_preview(RgbaImage{});
    EXPECT_TRUE(empty.empty());
}

// A pixel with alpha 0 must come out as four zero bytes, while one at alpha 128 keeps its colour
// unchanged, not multiplied by its alpha.
TEST(Preview, TransparentPixelsLoseTheirColour) {
    RgbaImage image = RgbaImage::filled(4, 4);  // previewed as its top 4 x 2
    const std::uint8_t clear[4] = {200, 100, 50, 0}, half[4] = {200, 100, 50, 128};
    std::copy_n(clear, 4, image.at(0, 0));
    std::copy_n(half, 4, image.at(1, 0));
    const RgbaImage preview = make_preview(image);
    ASSERT_EQ(preview.width, 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(preview.at(0, 0), preview.at(0, 0) + 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(preview.at(1, 0), preview.at(1, 0) + 4),
              (std::vector<std::uint8_t>{200, 100, 50, 128}));
}

// Makes missing parent folders first, which the guide tests rely on for the editable copy's
// folder. The stream is a temporary, so the file is flushed and closed before the function
// returns.
void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// ASSERT_TRUE leaves only this helper on failure, not the calling test, which then runs on without
// the file.
void write_png(const fs::path& path, const RgbaImage& image) {
    auto png = encode_png(image, 1);
    ASSERT_TRUE(png);
    write(path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

// What a preview of the whole decoded picture is: its crop scaled with
// Catmull-Rom (or kept), fully transparent pixels all zero.
RgbaImage whole_picture_preview(const RgbaImage& source) {
    // Built from the crop rule and the resizer directly, not through make_preview, so the file
    // test has a result to compare against that was reached another way.
    const PreviewCrop crop = preview_crop(source.width, source.height);
    RgbaImage out = RgbaImage::filled(crop.width, crop.height);
    if (crop.scaled)
        out = resize::resize_area(source, {crop.x, crop.y, crop.width, crop.height}, kPreviewWidth, kPreviewHeight,
                                  resize::Filter::CatmullRom);
    else
        for (std::uint32_t y = 0; y < crop.height; ++y)
            std::copy_n(source.at(crop.x, crop.y + y), std::size_t(crop.width) * 4, out.at(0, y));
    // Runs on the finished preview, after any scaling, so pixels that the filter itself brings to
    // alpha 0 are cleared as well.
    for (std::size_t i = 0; i < out.pixels.size(); i += 4)
        if (out.pixels[i + 3] == 0) std::fill_n(out.pixels.begin() + std::ptrdiff_t(i), 4, 0);
    return out;
}

// A gradient with see-through parts: fully transparent columns, half and
// nearly opaque ones.
RgbaImage see_through(std::uint32_t w, std::uint32_t h) {
    RgbaImage image = gradient(w, h);
    // Columns repeat every 97: the first 20 are clear, the rest get 128 + x % 128, which stays
    // within 128 to 255. Column 19 gives 0, column 20 gives 148 and column 97 gives 0 again.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) image.at(x, y)[3] = std::uint8_t(x % 97 < 20 ? 0 : 128 + x % 128);
    return image;
}

// A picture file's preview, its rows read one at a time, is the preview of
// the whole decoded picture: wide (the middle, every row), tall (the top
// only), small (kept as it is), see-through, and in a format read whole.
TEST(Preview, APictureFilesPreviewIsTheWholeDecodedPicturesPreview) {
    struct Case {
        const char* file;
        RgbaImage picture;
    };
    const Case cases[] = {
        {"wide.png", gradient(1920, 1080)},   {"see-through.png", see_through(1500, 700)},
        {"tall.png", see_through(900, 4000)}, {"small.png", see_through(300, 200)},
        {"one-row.png", gradient(2000, 1)},   {"wide.bmp", see_through(1000, 500)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = encode_picture_for_path(c.picture, c.file);
        ASSERT_TRUE(bytes);
        test_support::write_bytes(dir / c.file, *bytes);
        // The expected preview is made from the decoded file, not from the picture in memory, so
        // whatever the format changes on writing affects both sides alike.
        auto decoded = decode_image_file(dir / c.file);
        ASSERT_TRUE(decoded);
        auto preview = load_preview(dir / c.file);
        ASSERT_TRUE(preview) << preview.error().full();
        EXPECT_EQ(*preview, whole_picture_preview(*decoded));
        EXPECT_EQ(make_preview(*decoded), *preview);
    }
    const auto whole = encode_png(gradient(600, 400)).value();
    // Only the first half of the PNG's bytes is written: a file that breaks off must give an
    // error, not a partly filled preview.
    test_support::write_bytes(dir / "cut.png", {whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)});
    EXPECT_FALSE(load_preview(dir / "cut.png"));
}

// The preview of a 4K capture just saved is made while the editor still holds
// the capture and the encoder its rows: reading the file holds far less than
// one more copy of it.
TEST(Preview, A4KPicturesPreviewHoldsFarLessThanACopyOfIt) {
    TempDir dir;
    const fs::path file = dir / "capture.png";
    write_png(file, see_through(3840, 2160));
    // 3840 * 2160 * 4 / 1024 = 32400 KiB, so the limit checked at the end is 8100 KiB.
    const long copy_kib = 3840L * 2160 * 4 / 1024;
    const fs::path grown_file = dir / "grown";
    // The measurement runs in a child process, so its memory peak is its own and the large picture
    // built above by the parent does not count. The number comes back through a file.
    const auto run = editor::testing::run_in_child([&] {
        // The peak so far (the parent's, inherited) is set back to what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = test_support::resident_peak_kib();
        auto preview = load_preview(file);
        // Leaving early with code 3 means no growth is written, so a preview that failed cannot
        // pass as one that used little memory.
        if (!preview || preview->width != kPreviewWidth) std::_Exit(3);
        std::ofstream(grown_file) << test_support::resident_peak_kib() - before;
    });
    ASSERT_TRUE(run.finished);
    const long grown_kib = std::stol(test_support::read_text(grown_file));
    EXPECT_LE(grown_kib, copy_kib / 4) << "a copy is " << copy_kib << " KiB";
}

// The name is pasted into the JSON without escaping, so callers must pass it already escaped.
std::string guide_json(std::string_view shot) {
    return R"({"version":2,"title":"t","steps":[{"shot":")" + std::string(shot) +
           R"(","action":{"kind":"key","combo":"A"},"title":"x"}]})";
}

// The page itself holds no picture: the preview comes from guide.json in the editable copy's
// folder, through the first step's "shot". The 936 x 600 picture is exactly twice the tile, so it
// is scaled to 468 x 300.
TEST(Preview, GuideShowsItsFirstStepPicture) {
    TempDir dir;
    const fs::path page = dir / "Tour.html";
    write(page, "<html>");
    write(guide_copy_dir(page) / "guide.json", guide_json("a.png"));
    write_png(guide_copy_dir(page) / "a.png", gradient(936, 600));
    auto preview = load_preview(page);
    ASSERT_TRUE(preview) << preview.error().full();
    EXPECT_EQ(preview->width, 468u);
    EXPECT_EQ(preview->height, 300u);
}

TEST(Preview, GuideFailures) {
    TempDir dir;
    const fs::path page = dir / "G.html";
    write(page, "<html>");
    EXPECT_FALSE(load_preview(page));  // no editable copy
    write(guide_copy_dir(page) / "guide.json", R"({"version":2,"title":"t","steps":[]})");
    EXPECT_EQ(load_preview(page).error().text(), "the guide has no steps");
    write_png(dir / "x.png", gradient(4, 4));
    // A backslash path, a path through parent folders and a name starting with a dot must all
    // fail. The four backslashes become two in the JSON text and one once it is parsed.
    for (const char* name : {"..\\\\x.png", "../../x.png", ".hidden.png"}) {
        write(guide_copy_dir(page) / "guide.json", guide_json(name));
        EXPECT_FALSE(load_preview(page)) << name;
    }
}

TEST(Preview, VideosNeedTheirReader) {
    TempDir dir;
    write(dir / "clip.mp4", "not a video");
    EXPECT_EQ(load_preview(dir / "clip.mp4").error().text(), "could not decode the first frame");
    // An exception thrown by the reader has to come back as an ordinary error, so one bad video
    // cannot bring down the caller.
    const FirstFrameReader crashing = [](const fs::path&) -> Result<RgbaImage> { throw std::runtime_error("boom"); };
    EXPECT_EQ(load_preview(dir / "clip.mp4", crashing).error().text(), "reading the video crashed");
    // The frame goes through the same crop as a picture: 600 x 300 is wide, so 468 columns of it
    // remain.
    const FirstFrameReader reader = [](const fs::path&) -> Result<RgbaImage> { return gradient(600, 300); };
    auto preview = load_preview(dir / "clip.mp4", reader);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width, 468u);
}

TEST(Loader, AnswersInOrderSkipsFailuresAndEndsWithItsSenders) {
    TempDir dir;
    write_png(dir / "a.png", gradient(20, 10));
    write(dir / "broken.png", "not a picture");
    write_png(dir / "b.png", gradient(10, 20));
    auto requests = channel<PreviewRequest>();
    auto previews = channel<Preview>();
    int wakes = 0;
    std::mutex mutex;
    const Waker waker([&](std::chrono::milliseconds) {
        // The waker is called from the loader, so the count is guarded. After join nothing else
        // touches it, and the final check reads it without the lock.
        std::lock_guard lock(mutex);
        ++wakes;
    });
    auto loader = start_library_loader(std::move(requests.receiver), std::move(previews.sender), waker);
    // The 7 is handed back unchanged in the preview, letting the receiver tell which state of the
    // file it belongs to.
    for (const char* name : {"a.png", "broken.png", "b.png"}) requests.sender.send({dir / name, 7});
    requests.sender = {};  // the last sender gone: the loader ends
    // Joining first means every answer is already in the channel, so try_recv below needs no
    // waiting.
    ASSERT_TRUE(loader.join());

    auto first = previews.receiver.try_recv();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, dir / "a.png");
    EXPECT_EQ(first->modified, 7);
    EXPECT_EQ(first->picture.width, 15u);  // 20 x 10 is wide: its middle 15 x 10
    auto second = previews.receiver.try_recv();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, dir / "b.png");
    EXPECT_FALSE(previews.receiver.try_recv());
    // One wake for each delivered preview and none for the broken picture.
    EXPECT_EQ(wakes, 2);
}

TEST(Loader, EndsWhenNobodyTakesThePreviews) {
    TempDir dir;
    write_png(dir / "a.png", gradient(4, 4));
    auto requests = channel<PreviewRequest>();
    auto previews = channel<Preview>();
    // Dropped before the loader starts, so its first attempt to deliver fails; that failure has to
    // end it, as the request channel stays open.
    previews.receiver = {};
    auto loader = start_library_loader(std::move(requests.receiver), std::move(previews.sender), Waker());
    requests.sender.send({dir / "a.png", 1});
    ASSERT_TRUE(loader.join());  // ends although a sender is still alive
}

}  // namespace
}  // namespace kivo::library
