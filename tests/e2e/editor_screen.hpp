#pragma once
// Finding the picture editor's parts on the screen the way a person does: the
// fixture picture by its bright border, labelled buttons by their words (read
// with the tesseract command), and gestures in the picture's own pixels.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/image.hpp"
#include "x11_client.hpp"

namespace kivo::e2e {

struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
    int centre_x() const { return x + width / 2; }
    int centre_y() const { return y + height / 2; }
};

// The fixture every editor test opens: `width` × `height` of a soft gradient
// inside a 4-pixel magenta border that nothing else on the screen shows.
RgbaImage bordered_fixture(std::uint32_t width, std::uint32_t height);

// Where a picture of `width` pixels shows: its top-left corner on the screen
// and the zoom, found from the fixture's border.
struct PictureView {
    double left = 0, top = 0, zoom = 1;
    int screen_x(double picture_x) const { return int(left + picture_x * zoom + 0.5); }
    int screen_y(double picture_y) const { return int(top + picture_y * zoom + 0.5); }
    double picture_x(int x) const { return (x + 0.5 - left) / zoom; }
    double picture_y(int y) const { return (y + 0.5 - top) / zoom; }
    bool operator==(const PictureView&) const = default;
};
// Where the picture of `width` pixels, framed in magenta, shows within `area`
// (the canvas: the library's thumbnail of it is magenta-framed too).
std::optional<PictureView> find_bordered_picture(const RgbaImage& screen, std::uint32_t width, ScreenBox area);

// The box of `word` (one word, compared whole) on the screen, or only in the
// part `within` of it; none when tesseract does not read it. `scratch` is a
// folder for the copy it reads.
std::optional<ScreenBox> find_word(const RgbaImage& screen, const std::string& word,
                                   const std::filesystem::path& scratch,
                                   std::optional<ScreenBox> within = std::nullopt);

// The words tesseract reads in `area` of the screen, in reading order, one
// space between them; "" when it reads none.
std::string read_text(const RgbaImage& screen, ScreenBox area, const std::filesystem::path& scratch);

// The bounding box of the pixels of exactly this colour inside `area`.
std::optional<ScreenBox> find_colour(const RgbaImage& screen, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                     ScreenBox area);

// The colour of a failure notice's mark.
inline constexpr std::uint8_t kFailureMark[3] = {255, 84, 104};
// Waits until `band` shows a failure notice's mark at full strength and gives
// that screen. A notice shows for a few seconds, and reading its words on a
// busy machine can take longer: find the notice by its mark, then read the
// screen that shows it.
std::optional<RgbaImage> wait_for_failure_notice(X11Client& x11, ScreenBox band,
                                                 std::chrono::milliseconds timeout);

// A press at one point, a move in small steps and a release at the other,
// slow enough for a sanitizer build to see every step. The release waits
// until the screen between the two points shows the drag (what is being
// drawn, a preview), so that a busy program cannot take it for a click.
void drag(X11Client& x11, int from_x, int from_y, int to_x, int to_y);
// Moves there, then clicks, with the pauses a frame needs.
void click_at(X11Client& x11, int x, int y);

// Runs `action`, then waits until `area` of the screen shows something else:
// the program has taken the input in. False when nothing changed in time.
bool act_and_see_change(X11Client& x11, ScreenBox area, const std::function<void()>& action);

// The share of pixels whose channels differ by more than `tolerance`.
double differing_share(const RgbaImage& a, const RgbaImage& b, int tolerance);
// `picture` resampled (nearest pixel) to `width` × `height`.
RgbaImage resample_nearest(const RgbaImage& picture, std::uint32_t width, std::uint32_t height);

}  // namespace kivo::e2e
