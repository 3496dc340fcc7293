#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "core/atomic_file.hpp"
#include "core/image_codecs.hpp"
#include "core/siphash.hpp"
#include "editor/open_picture.hpp"
#include "editor/pdf.hpp"
#include "editor/render/kept_render.hpp"
#include "editor/render/render_picture.hpp"
#include "editor/save.hpp"
#include "child_peak.hpp"
#include "editor_fixtures.hpp"
#include "library/naming.hpp"
#include "test_support/damaged_gifs.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"
#include "test_support/resident_peak.hpp"
#include "test_support/temp_dir.hpp"

extern char** environ;

namespace kivo::editor {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using test_support::read_bytes;
using test_support::TempDir;

RgbaImage decode_file(const fs::path& path) {
    auto decoded = decode_image(read_bytes(path));
    EXPECT_TRUE(decoded) << path << ": " << (decoded ? "" : decoded.error().full());
    return decoded ? *decoded : RgbaImage{};
}

model::Project read_project(const fs::path& picture) {
    auto project = model::Project::from_json(test_support::read_text(library::companion_paths(picture).project));
    EXPECT_TRUE(project) << (project ? "" : project.error().full());
    return project ? *project : model::Project{};
}

std::vector<Annotation> some_marks() {
    return {arrow({5, 5}, {40, 30}), blur({10, 10}, {30, 30}), mark(Kind::Text{{8, 40}, "Hi", 14.0f, true}),
            image_mark(solid(6, 6, {0, 0, 255, 128}), {30, 5})};
}

TEST(Save, PictureAndCompanions) {
    TempDir dir;
    const fs::path path = dir / "shot.png";
    const RgbaImage base = gradient(64, 48);
    const auto marks = some_marks();
    const model::Effects effects{3.0f, {10, 20, 30, 255}, true};
    ASSERT_TRUE(save_edit(path, base, marks, effects, 7, true));

    EXPECT_EQ(decode_file(path), render::render_picture(base, marks, effects));
    EXPECT_EQ(decode_file(dir / ".kivo" / "shot.png.orig.png"), base);
    // The project names the very picture and original saved with it.
    const auto fingerprint = [](const fs::path& file) {
        const auto bytes = read_bytes(file);
        return siphash13(std::as_bytes(std::span(bytes)));
    };
    const model::SavedFiles saved{fingerprint(path), fingerprint(dir / ".kivo" / "shot.png.orig.png")};
    EXPECT_EQ(read_project(path), (model::Project{marks, effects, 7, saved}));
    const std::string json = test_support::read_text(dir / ".kivo" / "shot.png.json");
    EXPECT_EQ(json.find('\n'), std::string::npos) << "compact";
    EXPECT_FALSE(fs::exists(library::part_path(path)));
}

// A picture the render leaves alone is saved without rendering it, and as a
// PNG with one encoding for the picture and its original: the files are the
// very bytes the render and two encodings give.
TEST(Save, AnUnmarkedPictureSavesTheBytesOfARenderedOne) {
    RgbaImage transparent = gradient(40, 30);
    transparent.at(3, 4)[3] = 0;
    transparent.at(5, 6)[3] = 77;
    RgbaImage opaque = gradient(41, 29);
    for (std::size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
    struct Case {
        const char* name;
        const RgbaImage* picture;
        std::vector<Annotation> marks;
        model::Effects effects;
        bool unchanged;  // render_leaves_unchanged
    };
    const Case cases[] = {
        {"opaque", &opaque, {}, {}, true},
        {"transparent", &transparent, {}, {}, false},
        {"opaque with a mark", &opaque, {arrow({5, 5}, {20, 15})}, {}, false},
        {"opaque with a border", &opaque, {}, {2.0f, {10, 20, 30, 255}, false}, false},
        {"opaque with a shadow", &opaque, {}, {0.0f, {0, 0, 0, 255}, true}, false},
        {"opaque with a border under half a pixel", &opaque, {}, {0.4f, {10, 20, 30, 255}, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render::render_leaves_unchanged(*c.picture, c.marks, c.effects), c.unchanged);
        const RgbaImage rendered = render::render_picture(*c.picture, c.marks, c.effects);
        if (c.unchanged) {
            EXPECT_EQ(rendered, *c.picture);
        }
        for (const char* ext : {"png", "jpg", "webp"}) {
            SCOPED_TRACE(ext);
            TempDir dir;
            const fs::path path = dir / (std::string("shot.") + ext);
            ASSERT_TRUE(save_edit(path, *c.picture, c.marks, c.effects, 1, true));
            EXPECT_EQ(read_bytes(path), *encode_picture(rendered, path));
            const fs::path original = library::companion_paths(path).original;
            EXPECT_EQ(read_bytes(original), *encode_png(*c.picture));
            const auto fingerprint = [](const fs::path& file) {
                const auto bytes = read_bytes(file);
                return siphash13(std::as_bytes(std::span(bytes)));
            };
            EXPECT_EQ(read_project(path).saved, (model::SavedFiles{fingerprint(path), fingerprint(original)}));
        }
    }
}

// A picture saved without marks, border or shadow is written from the
// picture itself, whether it is opaque or not: no render of the whole picture
// is made (a transparent one's render of a 4K picture stayed kept for the
// next render, another copy of it resident). A render made now takes what an
// earlier one left; a marked save, which does render, shows that it tells.
TEST(Save, AnUnmarkedPictureIsSavedWithoutARenderedCopy) {
    RgbaImage transparent = gradient(64, 48);
    for (std::uint32_t x = 0; x < transparent.width; ++x) transparent.at(x, 5)[3] = std::uint8_t(x * 4);
    const std::size_t copy = transparent.pixels.size();
    struct Case {
        const char* name;
        std::vector<Annotation> marks;
        const char* file;
        bool rendered;
    };
    const Case cases[] = {
        {"unmarked PNG", {}, "shot.png", false},
        {"unmarked PNG, upper-case extension", {}, "shot.PNG", false},
        {"marked PNG", {arrow({5, 5}, {20, 15})}, "shot.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Whatever earlier renders left is held here, out of the way.
        const render::KeptRender held(RgbaImage::filled(1, 1), {}, {});
        ASSERT_TRUE(save_edit(dir / c.file, transparent, c.marks, {}, 1, true));
        const render::KeptRender after(RgbaImage::filled(1, 1), {}, {});
        EXPECT_EQ(after.image().pixels.capacity() >= copy, c.rendered)
            << "storage left by the save's render: " << after.image().pixels.capacity() << " bytes";
        EXPECT_EQ(read_bytes(dir / c.file), *encode_png(render::render_picture(transparent, c.marks, {})));
    }
}

using test_support::resident_peak_kib;

// What a child's resident memory may grow by beyond the bytes the save holds:
// the sanitizer's shadow of what it watches, an eighth of its bytes. The
// child also asks for no huge pages, whose whole 2 MiB a few bytes would make
// resident (the sanitizer's shadow among them, where the system hands them
// out unasked), so that the figure counts bytes held.
long checker_allowance_kib([[maybe_unused]] long copy_kib) {
#if defined(__SANITIZE_ADDRESS__)
    return copy_kib / 8;
#else
    return 0;
#endif
}

// A 4K capture with sparse detail, and the same with see-through pixels.
std::pair<RgbaImage, RgbaImage> four_k_captures() {
    RgbaImage capture = RgbaImage::filled(3840, 2160, 0xFF302010);
    for (std::uint32_t y = 0; y < capture.height; y += 3)
        for (std::uint32_t x = y % 7; x < capture.width; x += 5) capture.at(x, y)[1] = std::uint8_t(x ^ y);
    RgbaImage transparent = capture;
    for (std::uint32_t y = 0; y < transparent.height; ++y)
        for (std::uint32_t x = 0; x < transparent.width; ++x) transparent.at(x, y)[3] = std::uint8_t(128 + x % 128);
    return {std::move(capture), std::move(transparent)};
}

// The first save of a 4K capture holds at most about one more copy of it
// (the PNG encoder's filtered rows): no rendered copy, no second encoding of
// the same picture, no zero-filled output buffer of its full size. A picture
// with transparent pixels, whose render is not the picture itself, holds no
// rendered copy either.
TEST(Save, AnUnmarkedCapturesFirstSaveHoldsAboutOneMoreCopy) {
    const auto [capture, transparent] = four_k_captures();
    const long copy_kib = long(capture.pixels.size() >> 10);
    for (const RgbaImage* picture : {&capture, &transparent}) {
        SCOPED_TRACE(picture == &capture ? "opaque" : "transparent");
        TempDir dir;
        const fs::path grown_file = dir / "grown";
        const auto run = run_in_child([&] {
            prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
            // The peak so far (the parent's, inherited) is set back to what is resident now.
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = resident_peak_kib();
            if (!save_edit(dir / "capture.png", *picture, {}, {}, 1, true)) std::_Exit(3);
            std::ofstream(grown_file) << resident_peak_kib() - before;
        });
        ASSERT_TRUE(run.finished);
        ASSERT_TRUE(fs::exists(dir / "capture.png"));
        const long grown_kib = std::stol(test_support::read_text(grown_file));
        EXPECT_LE(grown_kib, copy_kib * 3 / 2 + checker_allowance_kib(copy_kib)) << "a copy is " << copy_kib << " KiB";
    }
}

// A save keeps no copy of the picture once it is done (not its rows filtered
// for compressing either): a picture open in the editor is saved again and
// again, and what a save kept would stay beside it, its textures and the
// library's work on the file just written. A see-through capture is encoded
// twice (the picture and its original), the second encode after the first
// gave its rows back.
TEST(Save, A4KCapturesSaveKeepsNoCopyOfItOnceDone) {
    const auto [capture, transparent] = four_k_captures();
    const long copy_kib = long(capture.pixels.size() >> 10);
    for (const RgbaImage* picture : {&capture, &transparent}) {
        SCOPED_TRACE(picture == &capture ? "opaque" : "transparent");
        TempDir dir;
        const fs::path kept_file = dir / "kept";
        const auto run = run_in_child([&] {
            prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
            // The code a save runs, in place first.
            RgbaImage small = RgbaImage::filled(16, 16, 0x80302010);
            if (!save_edit(dir / "small.png", small, {}, {}, 1, true)) std::_Exit(3);
            const long before = test_support::resident_kib();
            if (!save_edit(dir / "capture.png", *picture, {}, {}, 1, true)) std::_Exit(3);
            std::ofstream(kept_file) << test_support::resident_kib() - before;
        });
        ASSERT_TRUE(run.finished);
        const long kept_kib = std::stol(test_support::read_text(kept_file));
        EXPECT_LE(kept_kib, copy_kib / 2) << "a copy is " << copy_kib << " KiB";
    }
}

TEST(Save, FormatsByExtension) {
    TempDir dir;
    RgbaImage picture = solid(16, 16, {0, 0, 0, 128});
    picture.at(0, 0)[3] = 0;

    for (const char* name : {"shot.JPG", "shot.jpeg"}) {
        ASSERT_TRUE(write_picture(picture, dir / name)) << name;
        const RgbaImage back = decode_file(dir / name);
        EXPECT_NEAR(px(back, 8, 8)[0], 127, 2) << name;
        EXPECT_EQ(px(back, 8, 8)[3], 255) << name;
    }
    ASSERT_TRUE(write_picture(picture, dir / "shot.bmp"));
    const auto bmp = read_bytes(dir / "shot.bmp");
    ASSERT_GT(bmp.size(), 30u);
    EXPECT_EQ(bmp[28], 24) << "24 bits a pixel";
    const RgbaImage flat = decode_file(dir / "shot.bmp");
    EXPECT_EQ(px(flat, 8, 8), (Rgba{127, 127, 127, 255}));
    EXPECT_EQ(px(flat, 0, 0), (Rgba{255, 255, 255, 255}));

    for (const char* name : {"shot.webp", "shot.tiff", "shot.png"}) {
        ASSERT_TRUE(write_picture(picture, dir / name)) << name;
        EXPECT_EQ(decode_file(dir / name), picture) << name;
    }
    EXPECT_FALSE(write_picture(picture, dir / "shot"));
    EXPECT_FALSE(write_picture(picture, dir / "shot.xyz"));
}

// A picture is one frame: written over an animation, even one whose later
// frames cannot be read, it would lose them.
TEST(Save, APictureIsNeverWrittenOverAnAnimationWholeOrDamaged) {
    TempDir dir;
    const RgbaImage picture = solid(6, 4, {0, 0, 0, 255});
    auto gifs = test_support::gifs_damaged_after_the_first_frame();
    gifs.push_back({"whole", test_support::small_gif(3).bytes});
    for (const auto& gif : gifs) {
        const fs::path path = dir / "Kivo recording.gif";
        test_support::write_bytes(path, gif.bytes);
        const auto saved = write_picture(picture, path);
        ASSERT_FALSE(saved) << gif.name;
        EXPECT_NE(saved.error().full().find("is an animation"), std::string::npos) << gif.name;
        EXPECT_EQ(read_bytes(path), gif.bytes) << gif.name;
        EXPECT_FALSE(fs::exists(library::part_path(path))) << gif.name;
    }
    test_support::write_bytes(dir / "still.gif", test_support::small_gif(1).bytes);
    EXPECT_TRUE(write_picture(picture, dir / "still.gif")) << "a one-frame GIF is a picture";
}

TEST(Save, FlattenOnWhite) {
    RgbaImage p = RgbaImage::filled(3, 1);
    const std::uint8_t pixels[] = {0, 0, 0, 128, 10, 20, 30, 0, 200, 100, 50, 255};
    p.pixels.assign(std::begin(pixels), std::end(pixels));
    const RgbaImage flat = flatten_on_white(p);
    EXPECT_EQ(px(flat, 0, 0), (Rgba{127, 127, 127, 255}));
    EXPECT_EQ(px(flat, 1, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(px(flat, 2, 0), (Rgba{200, 100, 50, 255}));
}

TEST(Save, OriginalWrittenOnceAndAgainWhenMissing) {
    TempDir dir;
    const fs::path path = dir / "shot.png";
    const fs::path original = library::companion_paths(path).original;
    const RgbaImage first = gradient(20, 20), second = solid(20, 20, {1, 2, 3, 255});
    ASSERT_TRUE(save_edit(path, first, {}, plain_effects(), 1, true));
    ASSERT_TRUE(save_edit(path, second, {}, plain_effects(), 1, false));
    EXPECT_EQ(decode_file(original), first);
    fs::remove(original);
    ASSERT_TRUE(save_edit(path, second, {}, plain_effects(), 1, false));
    EXPECT_EQ(decode_file(original), second);
}

TEST(Save, AFailedWriteLeavesTheOldFiles) {
    TempDir dir;
    const fs::path path = dir / "shot.png";
    ASSERT_TRUE(save_edit(path, gradient(20, 20), some_marks(), plain_effects(), 1, true));
    const auto old_picture = read_bytes(path);
    const auto old_project = test_support::read_text(library::companion_paths(path).project);

    // Works for root too: the temporary's name is taken by a folder.
    fs::create_directory(library::part_path(path));
    const auto failed = save_edit(path, solid(20, 20, {0, 0, 0, 255}), {}, plain_effects(), 1, true);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().full().find(".shot.png.part"), std::string::npos) << failed.error().full();
    EXPECT_EQ(read_bytes(path), old_picture);
    EXPECT_EQ(test_support::read_text(library::companion_paths(path).project), old_project);
    fs::remove(library::part_path(path));

    // A companion folder that cannot be made: the picture is new, the error says why.
    const fs::path other = dir / "sub" / "b.png";
    fs::create_directories(other.parent_path());
    std::ofstream(other.parent_path() / ".kivo") << "not a folder";
    const auto no_folder = save_edit(other, gradient(4, 4), {}, plain_effects(), 1, true);
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(fs::exists(other));
}

TEST(Save, EditorSaveClearsItsFlagsOnlyOnSuccess) {
    TempDir dir;
    Fixture f;
    // Under a plain file no folder can be made, whoever runs the test.
    std::ofstream(dir / "a-file") << "not a folder";
    Editor e(dir / "a-file" / "x" / "shot.png", gradient(8, 8), std::nullopt, false, f.clipboard);
    e.dirty = true;
    EXPECT_FALSE(e.save());
    EXPECT_TRUE(e.dirty && e.base_changed);
    e.path = dir / "shot.png";
    e.annotations = {arrow({1, 1}, {6, 6})};
    e.editing = 0;
    ASSERT_TRUE(e.save());
    EXPECT_FALSE(e.dirty || e.base_changed || e.editing);
    EXPECT_EQ(read_project(e.path).annotations.size(), 1u);
}

// ---- PDF

TEST(Pdf, ObjectsAndOffsets) {
    std::vector<std::size_t> offsets;
    std::vector<std::uint8_t> out(15, 'x');
    pdf::write_object(offsets, out, "<< >>");
    pdf::write_object(offsets, out, "ab");
    EXPECT_EQ(offsets, (std::vector<std::size_t>{15, 15 + 8 + 5 + 8}));
    const std::string text(out.begin() + 15, out.end());
    EXPECT_EQ(text, "1 0 obj\n<< >>\nendobj\n2 0 obj\nab\nendobj\n");
}

TEST(Pdf, OnePageFile) {
    TempDir dir;
    // Smooth, so that JPEG's own error stays small.
    RgbaImage picture = generated(1600, 1200, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{std::uint8_t(x / 8), std::uint8_t(y / 6), 128, 255};
    });
    for (std::uint32_t y = 0; y < 100; ++y)
        for (std::uint32_t x = 0; x < 100; ++x) picture.at(x, y)[3] = 0;  // lies on white
    const fs::path path = dir / "page.pdf";
    ASSERT_TRUE(write_picture(picture, path));
    const std::string file = test_support::read_text(path);

    EXPECT_EQ(file.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    EXPECT_NE(file.find("/MediaBox [0 0 1200.00 900.00]"), std::string::npos);
    EXPECT_NE(file.find("/Width 1600 /Height 1200"), std::string::npos);
    EXPECT_NE(file.find("<< /Length 37 >>\nstream\nq 1200.00 0 0 900.00 0 0 cm /Im0 Do Q\nendstream"), std::string::npos);

    // Every table entry points at its object's first line; startxref at the table.
    const std::size_t xref = file.rfind("xref\n0 6\n");
    ASSERT_NE(xref, std::string::npos);
    EXPECT_NE(file.find(fmt::format("startxref\n{}\n%%EOF\n", xref)), std::string::npos);
    for (int n = 1; n <= 5; ++n) {
        const std::size_t entry = xref + 9 + 20 * std::size_t(n);
        const std::size_t offset = std::stoul(file.substr(entry, 10));
        EXPECT_EQ(file.substr(entry + 10, 10), " 00000 n \n");
        EXPECT_EQ(file.substr(offset, fmt::format("{} 0 obj\n", n).size()), fmt::format("{} 0 obj\n", n));
    }
    EXPECT_EQ(file.substr(xref + 9 + 20, 10), "0000000015");

    const auto info = test_support::run_process({"pdfinfo", path.string()});
    ASSERT_EQ(info.status, 0) << "pdfinfo (poppler-utils) must be installed";
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages:\\s+1\n")));
    EXPECT_TRUE(std::regex_search(info.out, std::regex("PDF version:\\s+1.4\n")));
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Page size:\\s+1200 x 900 pts")));

    const auto shown = test_support::run_process(
        {"pdftoppm", "-r", "96", "-png", "-singlefile", path.string(), (dir / "page").string()});
    ASSERT_EQ(shown.status, 0);
    const RgbaImage page = decode_file(dir / "page.png");
    const RgbaImage flat = flatten_on_white(picture);
    ASSERT_EQ(page.width, flat.width);
    ASSERT_EQ(page.height, flat.height);
    double total = 0;
    for (std::size_t i = 0; i < flat.pixels.size(); ++i) total += std::abs(int(flat.pixels[i]) - int(page.pixels[i]));
    EXPECT_LT(total / double(flat.pixels.size()), 3.0) << "within JPEG tolerance";
    EXPECT_EQ(px(page, 10, 10)[0], 255) << "transparent became white";
}

// ---- whatever moment the program stops, every file is whole

// The child: saves two looks of a 4K picture in turn until it is killed.
TEST(SaveKill, ChildLoop) {
    const char* dir = std::getenv("KIVO_SAVE_LOOP_DIR");
    if (!dir) GTEST_SKIP() << "run by SaveKill.FilesStayWhole";
    const RgbaImage looks[] = {solid(3840, 2160, {255, 0, 0, 255}), solid(3840, 2160, {0, 0, 255, 255})};
    // Each child starts with the look its predecessor did not, so that even a
    // child killed in its first save leaves files that differ from the last save.
    const char* first = std::getenv("KIVO_SAVE_LOOP_FIRST");
    for (unsigned i = first ? unsigned(std::atoi(first)) : 0;; ++i) {
        const auto marks = std::vector<Annotation>{rect({100, 100}, {900, 700 + float(i % 2) * 100})};
        (void)save_edit(fs::path(dir) / "shot.png", looks[i % 2], marks, plain_effects(), 1 + i % 2, true);
    }
}

// Blocks until `name` is renamed into `folder` (the last step of a file's
// save), so that a kill lands between the renames of one save.
class RenameWatch {
public:
    RenameWatch(const fs::path& folder, std::string name) : name_(std::move(name)) {
        fd_ = ::inotify_init1(IN_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO), 0) << folder;
    }
    ~RenameWatch() { ::close(fd_); }
    bool wait() const {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 120000) != 1) return false;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len && name_ == event->name) return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_ = -1;
    std::string name_;
};

TEST(SaveKill, FilesStayWhole) {
    TempDir dir;
    const fs::path path = dir / "shot.png";
    const auto companions = library::companion_paths(path);
    std::mt19937 random(20261214);
    const std::string env_dir = "KIVO_SAVE_LOOP_DIR=" + dir.path().string();
    std::vector<char*> env{const_cast<char*>(env_dir.c_str()), nullptr};  // the folder, then the first look
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SaveKill.ChildLoop";
    char* argv[] = {const_cast<char*>(exe.c_str()), filter.data(), nullptr};
    Fixture f;

    // Kills at a random moment, and right after the picture's or the
    // original's rename, where files of two saves stand side by side. A busy
    // machine may wake this test too late for an aimed kill to land between
    // two renames, so after ten rounds it goes on, a few rounds at most,
    // until one has.
    enum class Aim { Random, Picture, Original };
    constexpr int kRounds = 10, kMostRounds = 16;
    int checked = 0;
    int mixed = 0;  // reopened as the picture alone: the files were of two saves
    for (int round = 0; round < kRounds || (mixed == 0 && round < kMostRounds); ++round) {
        const Aim aim = round == 0 ? Aim::Random : Aim(round % 3);
        std::optional<RenameWatch> watch;
        if (aim == Aim::Picture) watch.emplace(dir.path(), path.filename().string());
        if (aim == Aim::Original) watch.emplace(companions.original.parent_path(), companions.original.filename().string());
        const std::string env_first = fmt::format("KIVO_SAVE_LOOP_FIRST={}", round);
        env[1] = const_cast<char*>(env_first.c_str());
        pid_t pid = 0;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), &quiet, nullptr, argv, env.data()), 0);
        posix_spawn_file_actions_destroy(&quiet);
        if (watch) {
            EXPECT_TRUE(watch->wait()) << "round " << round << ": no save renamed its file";
        } else {
            // The first child is let finish one save, however busy the machine is.
            if (round == 0) test_support::wait_until([&] { return fs::exists(path); }, std::chrono::seconds(120));
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 2500));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!fs::exists(path)) continue;  // killed before the first save finished
        ++checked;
        SCOPED_TRACE(fmt::format("round {}", round));
        const RgbaImage picture = decode_file(path);
        ASSERT_EQ(picture.width, 3840u);
        const Rgba corner = px(picture, 3000, 2000);
        EXPECT_TRUE(corner == (Rgba{255, 0, 0, 255}) || corner == (Rgba{0, 0, 255, 255}));
        if (fs::exists(companions.original)) {
            EXPECT_EQ(decode_file(companions.original).height, 2160u);
        }
        if (fs::exists(companions.project)) {
            const model::Project project = read_project(path);
            EXPECT_EQ(project.annotations.size(), 1u);
        }
        // Reopened, the picture is what one save made: its base and marks
        // render to the very picture on disk.
        auto reopened = open_library_picture(path, f.clipboard);
        ASSERT_TRUE(reopened) << reopened.error().full();
        EXPECT_TRUE(render::render_picture(*reopened->picture, reopened->annotations, reopened->effects) == picture)
            << "the reopened picture mixes saves";
        if (reopened->notice) ++mixed;
    }
    EXPECT_GT(checked, 0) << "no save ever finished";
    EXPECT_GT(mixed, 0) << "no kill landed between the renames of one save";
}

}  // namespace
}  // namespace kivo::editor
