#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <memory>

#include "editor/child_peak.hpp"
#include "guide/editable_copy.hpp"
#include "guide/editor/open_guide_file.hpp"
#include "guide/export/page.hpp"
#include "guide/guide_fixtures.hpp"
#include "guide/packed_file.hpp"
#include "test_support/png_header.hpp"
#include "test_support/process.hpp"
#include "test_support/resident_peak.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide::editor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void write_bytes(const fs::path& p, const Bytes& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Waits for the opening's end; `progress` gets the progress notices seen.
GuideOpeningNews end_of(GuideOpening& opening, std::vector<std::string>* progress = nullptr) {
    GuideOpeningNews end{Notice::failed("the opening never ended"), true, nullptr};
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            auto news = opening.take();
            if (!news) return false;
            if (!news->finished) {
                if (progress) progress->push_back(news->notice.text);
                return false;
            }
            end = std::move(*news);
            return true;
        },
        std::chrono::minutes(5)));
    return end;
}

// Pages and editable copies in the save folder.
std::vector<fs::path> saved_files(const fs::path& save_dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(save_dir, ec))
        if (e.path().extension() == ".html" || e.path().extension() == ".guide") out.push_back(e.path());
    return out;
}

// The compressed rows of a w × h RGBA picture of black pixels, made row by
// row: the picture is never held whole.
Bytes black_rows(std::uint32_t w, std::uint32_t h) {
    z_stream z{};
    deflateInit(&z, 9);
    const Bytes row(std::size_t(w) * 4 + 1, 0);
    Bytes out;
    std::uint8_t buffer[1 << 16];
    for (std::uint32_t y = 0; y <= h; ++y) {
        const bool last = y == h;
        z.next_in = const_cast<std::uint8_t*>(row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// A real PNG of w × h pixels with those rows, told apart from others of its
// size by a text chunk holding `tag`.
Bytes png_of(std::uint32_t w, std::uint32_t h, const Bytes& rows, const std::string& tag) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&](const char* type, const Bytes& data) {
        std::uint8_t len[4];
        test_support::put_be32(len, std::uint32_t(data.size()));
        out.insert(out.end(), len, len + 4);
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        std::uint8_t crc[4];
        test_support::put_be32(crc, test_support::crc32(body.data(), body.size()));
        out.insert(out.end(), crc, crc + 4);
    };
    Bytes ihdr(13);
    test_support::put_be32(&ihdr[0], w);
    test_support::put_be32(&ihdr[4], h);
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 6;  // RGBA
    chunk("IHDR", ihdr);
    Bytes text = {'t', 'a', 'g', 0};
    text.insert(text.end(), tag.begin(), tag.end());
    chunk("tEXt", text);
    chunk("IDAT", rows);
    chunk("IEND", {});
    return out;
}

// A guide file of one step per picture, the pictures stored as they are.
Bytes guide_of_pictures(const std::vector<Bytes>& pictures) {
    GuideDoc doc;
    doc.title = "Pictures";
    for (std::size_t i = 0; i < pictures.size(); ++i)
        doc.steps.push_back(test::make_step(*Shot::from_png(pictures[i]), "step " + std::to_string(i)));
    return *pack_guide_file(doc);
}

// Raw deflate of `data` as a piece that may stand anywhere in a stream: it
// starts and ends on a byte and refers to nothing before it.
Bytes deflate_piece(const Bytes& data) {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<std::uint8_t*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// The compressed rows of a w × h grey picture with a 64 × 64 block at
// (x0, y0) whose red is `shade`: each row is one of two pieces compressed
// once, so a 4K picture is made in a moment, yet decodes in full.
Bytes block_rows(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0, std::uint8_t shade) {
    Bytes grey(std::size_t(w) * 4 + 1, 0x80);
    grey[0] = 0;  // no filter
    for (std::size_t x = 0; x < w; ++x) grey[1 + 4 * x + 3] = 0xff;
    Bytes block = grey;
    for (std::size_t x = x0; x < x0 + 64; ++x) block[1 + 4 * x] = shade;
    const Bytes pieces[] = {deflate_piece(grey), deflate_piece(block)};
    const uLong sums[] = {adler32(1, grey.data(), uInt(grey.size())), adler32(1, block.data(), uInt(block.size()))};
    Bytes out = {0x78, 0x01};
    uLong sum = adler32(0, nullptr, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        const int row = y >= y0 && y < y0 + 64;
        out.insert(out.end(), pieces[row].begin(), pieces[row].end());
        sum = adler32_combine(sum, sums[row], z_off_t(grey.size()));
    }
    out.insert(out.end(), {0x03, 0x00});  // the last block, empty
    std::uint8_t check[4];
    test_support::put_be32(check, std::uint32_t(sum));
    out.insert(out.end(), check, check + 4);
    return out;
}

// `count` steps of w × h pictures, each its own: a grey picture whose block
// moves and changes shade from step to step, as a recorded guide's do.
Bytes moving_block_guide(std::size_t count, std::uint32_t w, std::uint32_t h) {
    std::vector<Bytes> pictures;
    for (std::size_t i = 0; i < count; ++i) {
        const auto x0 = std::uint32_t(i * 37 % (w - 64)), y0 = std::uint32_t(i * 53 % (h - 64));
        pictures.push_back(png_of(w, h, block_rows(w, h, x0, y0, std::uint8_t(i * 7)), std::to_string(i)));
    }
    return guide_of_pictures(pictures);
}

class OpeningGuideFiles : public ::testing::Test {
protected:
    GuideOpeningNews open(const fs::path& file, std::vector<std::string>* progress = nullptr) {
        GuideOpening opening(file, save_dir, PictureLimit{}, Waker());
        return end_of(opening, progress);
    }

    test_support::TempDir dir;
    const fs::path save_dir = dir / "Pictures";
};

TEST_F(OpeningGuideFiles, AGuideOpensOnceItsPageIsWritten) {
    const GuideDoc doc = guide::test::three_step_guide();
    write_bytes(dir / "shared.kivoguide", *pack_guide_file(doc));
    std::vector<std::string> progress;
    auto opened = open(dir / "shared.kivoguide", &progress);
    ASSERT_TRUE(opened.editor) << opened.notice.text;
    EXPECT_EQ(opened.notice, Notice::done("Guide opened: 3 steps \u2014 it is in your library now"));
    for (const std::string& notice : progress)
        EXPECT_TRUE(notice.starts_with("Opening shared.kivoguide: step ")) << notice;
    const fs::path page = opened.editor->page_path;
    EXPECT_EQ(page.parent_path(), save_dir);
    EXPECT_GT(fs::file_size(page), 0u) << "written before it opened";
    EXPECT_EQ(opened.editor->page_size, fs::file_size(page));
    EXPECT_TRUE(fs::exists(editable_copy_dir(page) / "guide.json"));
    EXPECT_FALSE(opened.editor->dirty);
    EXPECT_FALSE(opened.editor->saving());

    // What the worker wrote is what a save in place of the same guide writes.
    const test_support::TempDir other;
    GuideEditor reference(Waker(), other.path() / page.filename(), GuideDoc(doc));
    ASSERT_TRUE(reference.save_now());
    EXPECT_EQ(read_all(page), read_all(reference.page_path));
    EXPECT_EQ(read_all(editable_copy_dir(page) / "guide.json"),
              read_all(editable_copy_dir(reference.page_path) / "guide.json"));

    // Opened twice: two independent guides.
    auto again = open(dir / "shared.kivoguide");
    ASSERT_TRUE(again.editor);
    EXPECT_NE(again.editor->page_path, page);

    GuideDoc one = doc;
    one.steps.resize(1);
    write_bytes(dir / "one.kivoguide", *pack_guide_file(one));
    EXPECT_EQ(open(dir / "one.kivoguide").notice, Notice::done("Guide opened: 1 step \u2014 it is in your library now"));
}

// An entry that "guide.json" does not name is never looked at, whatever its name.
TEST_F(OpeningGuideFiles, EntriesTheGuideDoesNotNameAreIgnored) {
    Bytes bytes = *pack_guide_file(guide::test::three_step_guide());
    put_entry(bytes, "../x", std::span<const std::uint8_t>(bytes.data(), 4));
    put_entry(bytes, "/etc/passwd", {});
    write_bytes(dir / "extra.kivoguide", bytes);
    auto opened = open(dir / "extra.kivoguide");
    EXPECT_TRUE(opened.editor) << opened.notice.text;
    EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST_F(OpeningGuideFiles, ARefusedFileWritesNothing) {
    const GuideDoc doc = guide::test::three_step_guide();
    std::string json = *GuideFile::from_guide(doc).to_json_compact();
    const std::string name = shot_file_name(doc.steps[0].shot->hash);
    for (auto at = json.find(name); at != std::string::npos; at = json.find(name)) json.replace(at, name.size(), "../x.png");
    Bytes hostile(kPackedFirstLine.begin(), kPackedFirstLine.end());
    put_entry(hostile, "guide.json", std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    write_bytes(dir / "hostile.kivoguide", hostile);
    write_bytes(dir / "short.kivoguide", {'K', 'I'});
    // Headers that declare more than any screen; the pixels are never read.
    const Bytes small = *encode_png(RgbaImage::filled(8, 8, 0xff0000ffu), 1);
    write_bytes(dir / "wide.kivoguide", guide_of_pictures({test_support::with_declared_size(small, 16385, 8)}));
    write_bytes(dir / "large.kivoguide", guide_of_pictures({test_support::with_declared_size(small, 8001, 8001)}));

    struct Case {
        const char* file;
        std::string notice;
    };
    const Case cases[] = {
        {"hostile.kivoguide", "Cannot open hostile.kivoguide: screenshot ../x.png is missing: not a plain file name"},
        {"short.kivoguide", "Cannot open short.kivoguide: this isn't a Kivo guide file"},
        {"absent.kivoguide", "Cannot open absent.kivoguide: reading " + (dir / "absent.kivoguide").string() + ": "},
        {"wide.kivoguide", "Cannot open wide.kivoguide: reading a screenshot: the picture is 16385 \u00d7 8 pixels"},
        {"large.kivoguide", "Cannot open large.kivoguide: reading a screenshot: the picture is 8001 \u00d7 8001 pixels"},
    };
    for (const Case& c : cases) {
        auto opened = open(dir / c.file);
        EXPECT_FALSE(opened.editor);
        EXPECT_TRUE(opened.notice.text.starts_with(c.notice)) << opened.notice.text;
        EXPECT_TRUE(opened.notice.failure()) << opened.notice.text;
    }
    EXPECT_TRUE(saved_files(save_dir).empty());

    // The shell's own texture limit counts too.
    GuideOpening narrow(dir / "large.kivoguide", save_dir, PictureLimit{4096}, Waker());
    EXPECT_TRUE(end_of(narrow).notice.text.find("at most 4096 pixels a side") != std::string::npos);
}

// A picture whose pixels are damaged fails the first save: what it reserved
// goes, and the failure says so.
TEST_F(OpeningGuideFiles, AFailedFirstSaveLeavesNoPage) {
    Bytes damaged = *encode_png(RgbaImage::filled(64, 64, 0xff00ff00u), 1);
    for (std::size_t i = 45; i + 16 < damaged.size(); ++i) damaged[i] ^= 0x5a;  // the pixel data, not the header
    write_bytes(dir / "damaged.kivoguide", guide_of_pictures({damaged}));
    auto opened = open(dir / "damaged.kivoguide");
    EXPECT_FALSE(opened.editor);
    EXPECT_TRUE(opened.notice.text.starts_with("Could not save the guide: ")) << opened.notice.text;
    EXPECT_TRUE(opened.notice.failure());
    EXPECT_TRUE(saved_files(save_dir).empty());
    EXPECT_TRUE(!fs::exists(save_dir) || fs::is_empty(save_dir) ||
                (fs::exists(save_dir / ".kivo") && fs::is_empty(save_dir / ".kivo")));
}

// Stopped half-way, the opening removes what it wrote.
TEST_F(OpeningGuideFiles, CancellingHalfWayLeavesNoPageAndNoGuideFolder) {
    write_bytes(dir / "long.kivoguide", moving_block_guide(40, 1280, 800));
    GuideOpening opening(dir / "long.kivoguide", save_dir, PictureLimit{}, Waker());
    std::optional<GuideOpeningNews> news;
    ASSERT_TRUE(test_support::wait_until([&] {
        news = opening.take();
        return news.has_value();
    }));
    ASSERT_FALSE(news->finished) << news->notice.text;
    EXPECT_TRUE(news->notice.text.starts_with("Opening long.kivoguide: step ")) << news->notice.text;
    EXPECT_TRUE(news->notice.text.ends_with(" of 40\u2026")) << news->notice.text;
    opening.cancel();
    const GuideOpeningNews end = end_of(opening);
    EXPECT_FALSE(end.editor);
    EXPECT_EQ(end.notice, Notice::done("Opening long.kivoguide cancelled"));
    EXPECT_TRUE(saved_files(save_dir).empty());
}

// Dropped while it runs (Quit), the opening stops and leaves nothing either.
TEST_F(OpeningGuideFiles, DroppedWhileRunningItLeavesNothing) {
    write_bytes(dir / "long.kivoguide", moving_block_guide(40, 1280, 800));
    {
        GuideOpening opening(dir / "long.kivoguide", save_dir, PictureLimit{}, Waker());
        ASSERT_TRUE(test_support::wait_until([&] { return !saved_files(save_dir).empty(); }));
    }
    EXPECT_TRUE(saved_files(save_dir).empty());
}

// A guide of the library is read from its copy on the worker, its progress
// told every few hundred steps; asked to stop, it stops between two steps.
TEST_F(OpeningGuideFiles, ALibraryGuideIsReadStepByStepAndStops) {
    constexpr std::size_t kSteps = 2 * kPageProgressSteps + 1;
    GuideDoc doc;
    const ShotRef shot = guide::test::solid_shot(0xff0000ffu, 8, 8);
    for (std::size_t i = 0; i < kSteps; ++i) doc.steps.push_back(guide::test::make_step(shot, std::to_string(i)));
    const fs::path page = save_dir / "long.html";
    fs::create_directories(save_dir);
    page_export::ExportCache cache;
    ASSERT_TRUE(page_export::save_guide(page, doc, cache));

    std::atomic<bool> stop{false};
    std::vector<std::size_t> told;
    const GuideOpeningEnd end = open_library_page(page, stop, [&](GuideOpeningProgress p) {
        EXPECT_EQ(p.total, kSteps);
        told.push_back(p.done);
    });
    ASSERT_TRUE(end.opened) << end.notice.text;
    EXPECT_EQ(told, (std::vector<std::size_t>{kPageProgressSteps, 2 * kPageProgressSteps}));
    EXPECT_EQ(end.opened->doc.steps.size(), kSteps);
    EXPECT_EQ(end.opened->page_size, fs::file_size(page));
    EXPECT_EQ(end.notice, Notice::done("Opened long.html: 1001 steps"));

    const GuideOpeningEnd stopped = open_library_page(page, stop, [&](GuideOpeningProgress) { stop = true; });
    EXPECT_FALSE(stopped.opened);
    EXPECT_EQ(stopped.notice, Notice::done("Opening long.html cancelled"));
}

constexpr long kBoundMib = 1024;

using test_support::resident_peak_kib;

// The peak memory an opening of `file` adds, measured in a child process.
long opening_peak_mib(const fs::path& file, const fs::path& save_dir, std::string& notice) {
    const fs::path told = file.string() + ".notice", grown = file.string() + ".grown";
    const auto run = ::kivo::editor::testing::run_in_child([&] {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = resident_peak_kib();
        std::atomic<bool> stop{false};
        const GuideOpeningEnd end = open_guide_file(file, save_dir, PictureLimit{}, stop, [](GuideOpeningProgress) {});
        std::ofstream(told) << end.notice.text;
        std::ofstream(grown) << (resident_peak_kib() - before) / 1024;
    });
    EXPECT_TRUE(run.finished);
    notice = read_all(told);
    const std::string mib = read_all(grown);
    return mib.empty() ? -1 : std::stol(mib);
}

// Eight pictures of 11585 × 11585 (537 MB each once decoded) in a file of a
// few megabytes: refused from their headers, at no cost.
TEST_F(OpeningGuideFiles, EightHugePicturesAreRefusedWithinTheBound) {
    std::vector<Bytes> pictures;
    const Bytes rows = black_rows(11585, 11585);
    for (int i = 0; i < 8; ++i) pictures.push_back(png_of(11585, 11585, rows, std::to_string(i)));
    write_bytes(dir / "huge.kivoguide", guide_of_pictures(pictures));
    EXPECT_LT(fs::file_size(dir / "huge.kivoguide"), 8u << 20);
    std::string notice;
    const long grown = opening_peak_mib(dir / "huge.kivoguide", save_dir, notice);
    EXPECT_TRUE(notice.starts_with("Cannot open huge.kivoguide: reading a screenshot: the picture is 11585 \u00d7 11585"))
        << notice;
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, kBoundMib);
    EXPECT_TRUE(saved_files(save_dir).empty());
}

// A real long guide opens with a few pictures in memory at a time: 100
// distinct 4K pictures (3.3 GB decoded, were they all held).
TEST_F(OpeningGuideFiles, AHundredStepsOf4KOpenWithinTheBound) {
    write_bytes(dir / "4k.kivoguide", moving_block_guide(100, 3840, 2160));
    std::string notice;
    const long grown = opening_peak_mib(dir / "4k.kivoguide", save_dir, notice);
    EXPECT_EQ(notice, "Guide opened: 100 steps \u2014 it is in your library now");
    EXPECT_GE(grown, 0);
    EXPECT_LT(grown, kBoundMib);
    EXPECT_EQ(saved_files(save_dir).size(), 2u) << "the page and its editable copy";
}

}  // namespace
}  // namespace kivo::guide::editor
