/*
 * Opens kivo on a generated picture with a magenta frame, finds that picture on the screen and
 * reads back what the program saved. A test calls open_fixture first: it stores the window in
 * window_, which places the panel that choose_tool watches, and returns the view that turns
 * picture positions into screen ones. Saved work is judged from the files alone, by polling the
 * project until its number of marks fits.
 */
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
    // The project is named after the capture's whole file name, extension included: a.png has
    // .kivo/a.png.json.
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
    // Each poll reads the project anew, and one that cannot be had yet counts as "not yet". So a
    // count of 0 still waits for a project to exist.
    return test_support::wait_until(
        [&] {
            const auto p = project();
            return p && p->annotations.size() == count;
        },
        kWindowTimeout);
}

bool EditorE2eTest::draw_two_arrows_and_save(const PictureView& view) {
    // choose_tool waits for the panel to change, which the key of the tool already active would
    // not cause.
    choose_tool("v");  // a new editor starts with the Arrow
    choose_tool("a");
    drag(x11(), view.screen_x(40), view.screen_y(40), view.screen_x(200), view.screen_y(120));
    drag(x11(), view.screen_x(60), view.screen_y(200), view.screen_x(300), view.screen_y(260));
    save();
    return saved_marks(2);
}

PictureView EditorE2eTest::open_fixture(const std::vector<std::string>& environment) {
    const fs::path fixture = home() / "fixture.png";
    save_png(bordered_fixture(kWidth, kHeight), fixture);
    // EXPECT, since ASSERT needs a function returning void: the code goes on after a failure, so
    // the steps below allow for an empty result.
    EXPECT_TRUE(start_kivo({fixture.string()}, environment));
    const auto first = x11().wait_for_window("Kivo", kWindowTimeout);
    EXPECT_TRUE(first);
    EXPECT_TRUE(saved_marks(0)) << kivo_stderr();
    // The window takes its size at the first frame and the canvas fits the
    // picture to the room it has: where they are counts once it has held
    // still for a while.
    const auto look = [&]() -> std::optional<std::pair<TopLevel, PictureView>> {
        for (const TopLevel& w : x11().top_levels())
            if (first && w.id == first->id)
                if (const auto view = find_bordered_picture(x11().grab(), kWidth, canvas_area(w)))
                    return std::pair(w, *view);
        return std::nullopt;
    };
    // Two empty results are not the same, so the clock keeps restarting until the picture is
    // found.
    const auto same = [](const auto& a, const auto& b) {
        return a && b && a->second == b->second && a->first.x == b->first.x && a->first.y == b->first.y &&
               a->first.width == b->first.width && a->first.height == b->first.height;
    };
    std::optional<std::pair<TopLevel, PictureView>> settled;
    auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            const auto now = look();
            // A move after 900 ms starts the full kSettle again.
            if (!same(now, settled)) settled = now, since = std::chrono::steady_clock::now();
            return settled && std::chrono::steady_clock::now() - since > kSettle;
        },
        kWindowTimeout));
    window_ = settled ? settled->first : TopLevel{};
    const std::optional<PictureView> view = settled ? std::optional(settled->second) : std::nullopt;
    // Keys go to the window under the pointer.
    if (view) x11().move_pointer(view->screen_x(kWidth / 2), view->screen_y(kHeight / 2));
    std::this_thread::sleep_for(kHold);
    return view.value_or(PictureView{});
}

void EditorE2eTest::choose_tool(const std::string& key) {
    EXPECT_TRUE(act_and_see_change(x11(), tools_panel(), [&] { x11().key(key, {}, kHold); })) << key;
}

}  // namespace kivo::e2e
