#include "editor_fixture.hpp"

#include <thread>

#include "test_support/files.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {

namespace fs = std::filesystem;

std::optional<fs::path> EditorE2eTest::imported() const {
    const auto all = captures();
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::optional<editor::model::Project> EditorE2eTest::project() const {
    if (!imported()) return std::nullopt;
    const fs::path json = save_dir() / ".kivo" / (imported()->filename().string() + ".json");
    auto p = editor::model::Project::from_json(test_support::read_text(json));
    if (!p) return std::nullopt;
    return std::move(*p);
}

std::optional<RgbaImage> EditorE2eTest::saved_picture() const {
    if (!imported()) return std::nullopt;
    auto picture = decode_png(test_support::read_bytes(*imported()));
    if (!picture) return std::nullopt;
    return std::move(*picture);
}

bool EditorE2eTest::saved_marks(std::size_t count) {
    return test_support::wait_until(
        [&] {
            const auto p = project();
            return p && p->annotations.size() == count;
        },
        kWindowTimeout);
}

PictureView EditorE2eTest::open_fixture() {
    const fs::path fixture = home() / "fixture.png";
    save_png(bordered_fixture(kWidth, kHeight), fixture);
    EXPECT_TRUE(start_kivo({fixture.string()}));
    window_ = x11().wait_for_window("Kivo", kWindowTimeout).value_or(TopLevel{});
    EXPECT_TRUE(saved_marks(0)) << kivo_stderr();
    std::optional<PictureView> view;
    EXPECT_TRUE(test_support::wait_until([&] { return (view = find_bordered_picture(x11().grab(), kWidth)); },
                                         kWindowTimeout));
    // Keys go to the window under the pointer.
    if (view) x11().move_pointer(view->screen_x(kWidth / 2), view->screen_y(kHeight / 2));
    std::this_thread::sleep_for(kHold);
    return view.value_or(PictureView{});
}

void EditorE2eTest::choose_tool(const std::string& key) {
    EXPECT_TRUE(act_and_see_change(x11(), tools_panel(), [&] { x11().key(key, {}, kHold); })) << key;
}

}  // namespace kivo::e2e
