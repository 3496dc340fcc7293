// The picture editor in the real program: a picture handed to kivo is
// imported with its companions; pasting, saving, copying and undo work from
// the keyboard, with xclip on the other side of the clipboard.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "core/image.hpp"
#include "editor/model/project.hpp"
#include "editor_screen.hpp"
#include "kivo_fixture.hpp"
#include "test_support/files.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;
// Long enough for a frame of a sanitizer build on a busy machine to see the key down.
constexpr auto kHold = std::chrono::milliseconds(400);

RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
    RgbaImage img = RgbaImage::filled(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = std::uint8_t(x * 2), p[1] = std::uint8_t(y * 3), p[2] = 90, p[3] = 255;
        }
    return img;
}

// How many pixels of `area` are the fixture's (its blue is 90 everywhere,
// which the editor's own colours never are), whatever the zoom.
std::size_t fixture_pixels(const RgbaImage& screen, const ScreenBox& area) {
    std::size_t n = 0;
    for (int y = std::max(area.y, 0); y < std::min<int>(area.y + area.height, int(screen.height)); ++y)
        for (int x = std::max(area.x, 0); x < std::min<int>(area.x + area.width, int(screen.width)); ++x)
            n += screen.at(std::uint32_t(x), std::uint32_t(y))[2] == 90;
    return n;
}

class EditorE2e : public KivoTest {
protected:

    // The one picture the import made.
    std::optional<fs::path> imported() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(save_dir(), ec))
            if (entry.path().extension() == ".png") return entry.path();
        return std::nullopt;
    }

    std::optional<editor::model::Project> project(const fs::path& picture) const {
        const fs::path json = save_dir() / ".kivo" / (picture.filename().string() + ".json");
        auto p = editor::model::Project::from_json(test_support::read_text(json));
        if (!p) return std::nullopt;
        return std::move(*p);
    }

    test_support::ProcessResult xclip(const std::vector<std::string>& args, test_support::Output output) {
        ::setenv("DISPLAY", display().c_str(), 1);
        std::vector<std::string> argv{"xclip", "-selection", "clipboard"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test_support::run_process(argv, "/dev/null", output);
    }
};

TEST_F(EditorE2e, ImportPasteSaveCopyUndo) {
    const fs::path fixture = home() / "fixture.png";
    KivoTest::save_png(gradient(160, 120), fixture);
    ASSERT_TRUE(start_kivo({fixture.string()}));
    auto window = x11().wait_for_window("Kivo", kWindowTimeout);
    ASSERT_TRUE(window);

    // Imported as a new capture, with its original and project beside it.
    ASSERT_TRUE(test_support::wait_until([&] { return imported() && project(*imported()); }, kWindowTimeout))
        << kivo_stderr();
    const fs::path picture = *imported();
    EXPECT_TRUE(fs::exists(save_dir() / ".kivo" / (picture.filename().string() + ".orig.png")));
    EXPECT_TRUE(project(picture)->annotations.empty());

    // A 10 x 10 picture on the clipboard, pasted as a mark and saved.
    const fs::path small = home() / "small.png";
    KivoTest::save_png(RgbaImage::filled(10, 10, 0xFF0000FF), small);
    xclip({"-t", "image/png", "-i", small.string()}, test_support::Output::Discard);
    // xclip takes the selection from a child of its own: wait until it holds it.
    ASSERT_TRUE(test_support::wait_until([&] {
        return xclip({"-o", "-t", "TARGETS"}, test_support::Output::Collect).out.find("image/png") != std::string::npos;
    }));
    const ScreenBox window_area{window->x, window->y, window->width, window->height};
    // The keys go to the editor once it shows the picture, and Ctrl+S once the
    // pasted red square shows on it.
    const auto wait_for_screen = [&](const auto& shows) {
        return test_support::wait_until([&] { return shows(x11().grab()); }, kWindowTimeout);
    };
    x11().move_pointer(window->x + window->width / 2, window->y + window->height / 2);
    // Above the library strip, whose tile shows the picture too.
    const ScreenBox canvas_area{window->x, window->y, window->width, window->height / 2};
    ASSERT_TRUE(wait_for_screen([&](const RgbaImage& screen) { return fixture_pixels(screen, canvas_area) > 1000; }));
    x11().key("v", {"Control_L"}, kHold);
    ASSERT_TRUE(wait_for_screen([&](const RgbaImage& screen) {
        return find_colour(screen, 255, 0, 0, window_area).has_value();
    })) << kivo_stderr();
    x11().key("s", {"Control_L"}, kHold);
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            const auto p = project(picture);
            return p && p->annotations.size() == 1;
        },
        kWindowTimeout))
        << kivo_stderr();
    EXPECT_EQ(project(picture)->annotations[0].kind.tag(), editor::model::Kind::Tag::Image);
    save_screenshot("pasted-and-saved");

    // Nothing selected: Ctrl+C copies the whole picture as saved.
    x11().key("Escape", {}, kHold);
    x11().key("c", {"Control_L"}, kHold);
    std::optional<RgbaImage> copied;
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            const auto out = xclip({"-o", "-t", "image/png"}, test_support::Output::Collect);
            auto decoded = decode_png(std::span(reinterpret_cast<const std::uint8_t*>(out.out.data()), out.out.size()));
            if (!decoded || decoded->width != 160) return false;
            copied = std::move(*decoded);
            return true;
        },
        std::chrono::seconds(20)));
    auto saved = decode_png(test_support::read_bytes(picture));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*copied, *saved);

    // Undo, then the autosave takes the picture back to no marks.
    x11().tap("z", {"Control_L"});
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            const auto p = project(picture);
            return p && p->annotations.empty();
        },
        std::chrono::seconds(30)))
        << kivo_stderr();

    EXPECT_EQ(stop_kivo(), 0);
}

}  // namespace
}  // namespace kivo::e2e
