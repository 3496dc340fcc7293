/*
 * Lets tests see and steer the program through the X server: grabs of the screen are searched for
 * colours or words, and input is sent with pauses that leave slow frames time to take it in. A
 * word search crops the grab, turns it into large dark-on-light text, has tesseract read it from a
 * scratch file and maps the result back to the grab's pixels. drag and act_and_see_change compare
 * grabs from before and after to tell whether the program reacted.
 */
#include "editor_screen.hpp"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "core/atomic_file.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {

namespace {

using namespace std::chrono_literals;
// Long enough for a frame of a sanitizer build on a busy machine.
constexpr auto kFrame = 250ms;

// Loose bounds, so that frame pixels blended a little by scaling still count. The inside of
// bordered_fixture cannot match: its red stays below 190 and its blue is 120.
bool magenta(const std::uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] > 200; }

// Grey, light on dark turned dark on light, twice the size: small interface
// text reads far better that way. With `bright_only`, only near-white text
// stays, which finds a white label on a coloured button.
RgbaImage for_reading(const RgbaImage& screen, bool bright_only) {
    // Each source pixel becomes a block of 2 by 2, which find_word undoes by halving tesseract's
    // numbers.
    RgbaImage out = RgbaImage::filled(screen.width * 2, screen.height * 2);
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint8_t* p = screen.at(x / 2, y / 2);
            // The weights add up to 100, so light stays within 0 to 255. A blue button of 30, 136,
            // 229 has light 114: it turns grey 141 in the plain pass but white with bright_only,
            // where its white label turns black.
            const int light = (p[0] * 30 + p[1] * 59 + p[2] * 11) / 100;
            const auto grey = std::uint8_t(bright_only ? (light >= 200 ? 0 : 255) : 255 - light);
            std::uint8_t* q = out.at(x, y);
            q[0] = q[1] = q[2] = grey, q[3] = 255;
        }
    return out;
}

// The part of `image` inside `area`, which must lie within it.
RgbaImage crop(const RgbaImage& image, ScreenBox area) {
    // The far edges are clamped against the near ones, so an area beyond the image gives an empty
    // picture and not a negative size. find_word adds area.x and area.y back to what it finds, so
    // that corner must not be moved by the clamp.
    const int x0 = std::clamp(area.x, 0, int(image.width)), y0 = std::clamp(area.y, 0, int(image.height));
    const int x1 = std::clamp(area.x + area.width, x0, int(image.width));
    const int y1 = std::clamp(area.y + area.height, y0, int(image.height));
    RgbaImage out = RgbaImage::filled(std::uint32_t(x1 - x0), std::uint32_t(y1 - y0));
    for (int y = y0; y < y1; ++y) std::copy_n(image.at(x0, y), std::size_t(x1 - x0) * 4, out.at(0, y - y0));
    return out;
}

// The words tesseract reads on `image`, one line each in its TSV form.
std::string read_words(const RgbaImage& image, const std::filesystem::path& scratch) {
    // The name is the same at each call, so readers running at once need scratch directories of
    // their own.
    const std::filesystem::path file = scratch / "for-reading.png";
    auto bytes = encode_png(image, 1);
    // A failure here gives empty text, which the callers take as no words found.
    if (!bytes || !write_file_atomic(file, std::as_bytes(std::span(*bytes)))) return {};
    // One thread: tesseract's OpenMP threads spin while they wait, and several
    // readers beside a busy test run then take minutes instead of a second.
    return test_support::run_process({"env", "OMP_THREAD_LIMIT=1", "tesseract", file.string(), "-", "tsv"}, "/dev/null",
                                     test_support::Output::CollectBoth)
        .out;
}

}  // namespace

RgbaImage bordered_fixture(std::uint32_t width, std::uint32_t height) {
    RgbaImage img = RgbaImage::filled(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = img.at(x, y);
            // Adding 4 on the left side avoids width - 4, which would wrap round for an unsigned
            // width below 4.
            const bool border = x < 4 || y < 4 || x + 4 >= width || y + 4 >= height;
            if (border) p[0] = 255, p[1] = 0, p[2] = 255;
            else p[0] = std::uint8_t(40 + x * 150 / width), p[1] = std::uint8_t(60 + y * 150 / height), p[2] = 120;
            p[3] = 255;
        }
    return img;
}

// Here width is the picture's own width, not the screen's. Magenta from x 100 to 699 spans 600
// pixels, which for a picture 400 wide is a zoom of 1.5. Other magenta inside area would widen the
// span, so area should hold the canvas alone.
std::optional<PictureView> find_bordered_picture(const RgbaImage& screen, std::uint32_t width, ScreenBox area) {
    int min_x = int(screen.width), min_y = int(screen.height), max_x = -1, max_y = -1;
    const int end_x = std::min(area.x + area.width, int(screen.width));
    const int end_y = std::min(area.y + area.height, int(screen.height));
    for (int y = std::max(area.y, 0); y < end_y; ++y)
        for (int x = std::max(area.x, 0); x < end_x; ++x)
            if (magenta(screen.at(x, y))) {
                min_x = std::min(min_x, int(x)), max_x = std::max(max_x, int(x));
                min_y = std::min(min_y, int(y)), max_y = std::max(max_y, int(y));
            }
    if (max_x < 0) return std::nullopt;
    PictureView view;
    view.zoom = double(max_x + 1 - min_x) / width;
    view.left = min_x;
    view.top = min_y;
    return view;
}

std::optional<ScreenBox> find_word(const RgbaImage& screen, const std::string& word,
                                   const std::filesystem::path& scratch, std::optional<ScreenBox> within) {
    const ScreenBox area = within.value_or(ScreenBox{0, 0, int(screen.width), int(screen.height)});
    const RgbaImage part = crop(screen, area);
    // The bright-only pass costs a second run of tesseract and happens only when the plain one has
    // no match.
    for (const bool bright_only : {false, true}) {
        // One word a line: level, page, block, paragraph, line, word, left, top, width, height, confidence, text.
        std::istringstream lines(read_words(for_reading(part, bright_only), scratch));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> cells;
            std::istringstream fields(line);
            for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
            // The match is exact, case included, and against a single word. A row whose text is
            // empty ends in a tab, for which getline gives no last cell, so it has 11 cells and is
            // dropped.
            if (cells.size() < 12 || cells[11] != word) continue;
            // With area.x at 100, a left of 50 in the doubled crop is 100 + 25 = 125 on the
            // screen.
            return ScreenBox{area.x + std::atoi(cells[6].c_str()) / 2, area.y + std::atoi(cells[7].c_str()) / 2,
                             std::atoi(cells[8].c_str()) / 2, std::atoi(cells[9].c_str()) / 2};
        }
    }
    return std::nullopt;
}

std::string read_text(const RgbaImage& screen, ScreenBox area, const std::filesystem::path& scratch) {
    std::istringstream lines(read_words(for_reading(crop(screen, area), false), scratch));
    std::string text;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        // Word rows (level 5) only; the header row has no number there.
        if (cells.size() < 12 || cells[0] != "5" || cells[11].empty()) continue;
        text += (text.empty() ? "" : " ") + cells[11];
    }
    return text;
}

// The colour must match exactly, and the box goes round all matching pixels, connected or not. Two
// patches far apart give one box whose centre may lie on neither, so area should hold just the one
// wanted.
std::optional<ScreenBox> find_colour(const RgbaImage& screen, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                     ScreenBox area) {
    int min_x = INT32_MAX, min_y = INT32_MAX, max_x = -1, max_y = -1;
    const int end_x = std::min(area.x + area.width, int(screen.width));
    const int end_y = std::min(area.y + area.height, int(screen.height));
    for (int y = std::max(area.y, 0); y < end_y; ++y)
        for (int x = std::max(area.x, 0); x < end_x; ++x) {
            const std::uint8_t* p = screen.at(x, y);
            if (p[0] != r || p[1] != g || p[2] != b) continue;
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        }
    if (max_x < 0) return std::nullopt;
    // The maxima are inclusive, hence the + 1: a single pixel gives a box of 1 by 1.
    return ScreenBox{min_x, min_y, max_x + 1 - min_x, max_y + 1 - min_y};
}

// Returns the very grab in which the mark was seen, so the notice can still be read from it after
// it has gone from the screen.
std::optional<RgbaImage> wait_for_failure_notice(X11Client& x11, ScreenBox band,
                                                 std::chrono::milliseconds timeout) {
    RgbaImage screen;
    const bool shown = test_support::wait_until(
        [&] {
            screen = x11.grab();
            return find_colour(screen, kFailureMark[0], kFailureMark[1], kFailureMark[2], band).has_value();
        },
        timeout);
    if (!shown) return std::nullopt;
    return screen;
}

void drag(X11Client& x11, int from_x, int from_y, int to_x, int to_y) {
    // The margin of 10 keeps the box from being empty for a level or upright drag: equal y values
    // still give a height of 20.
    const ScreenBox between{std::min(from_x, to_x) - 10, std::min(from_y, to_y) - 10,
                            std::abs(to_x - from_x) + 20, std::abs(to_y - from_y) + 20};
    const RgbaImage before = x11.grab(between.x, between.y, between.width, between.height);
    // A program stalled for longer than the whole gesture sees the press
    // where the moves ended, and so no drag at all: then it is done again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        x11.move_pointer(from_x, from_y);
        std::this_thread::sleep_for(kFrame);
        x11.button(1, true);
        std::this_thread::sleep_for(kFrame);
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i) {
            // Multiplying before dividing makes the last step land exactly on the target: a
            // distance of 101 goes 12, 25, 37 and so on to 101.
            x11.move_pointer(from_x + (to_x - from_x) * i / kSteps, from_y + (to_y - from_y) * i / kSteps);
            std::this_thread::sleep_for(kFrame / 4);
        }
        // Looked for while the button is still down, so it is the drawing in progress that counts.
        // If the second attempt shows nothing either, drag returns without reporting it, and the
        // caller has to check the outcome.
        const bool shown = test_support::wait_until(
            [&] { return x11.grab(between.x, between.y, between.width, between.height) != before; },
            std::chrono::seconds(15));
        std::this_thread::sleep_for(kFrame);
        // Released whether or not anything showed, or the next attempt would start with the button
        // held.
        x11.button(1, false);
        std::this_thread::sleep_for(kFrame);
        if (shown) return;
    }
}

void click_at(X11Client& x11, int x, int y) {
    x11.move_pointer(x, y);
    std::this_thread::sleep_for(kFrame);
    x11.button(1, true);
    std::this_thread::sleep_for(kFrame);
    x11.button(1, false);
    std::this_thread::sleep_for(kFrame);
}

// Any changed pixel in area counts, whatever caused it, so area must be still before the action.
// The first grab has to come before the action, or a quick reaction would already be in it.
bool act_and_see_change(X11Client& x11, ScreenBox area, const std::function<void()>& action) {
    const RgbaImage before = x11.grab(area.x, area.y, area.width, area.height);
    action();
    return test_support::wait_until([&] { return x11.grab(area.x, area.y, area.width, area.height) != before; },
                                    std::chrono::seconds(30));
}

// The share runs from 0 to 1 and leaves alpha out. With a tolerance of 10, a channel of 100
// against 110 is equal and against 111 differs. Pictures of unequal size count as wholly
// different.
double differing_share(const RgbaImage& a, const RgbaImage& b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.empty()) return 1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > tolerance) {
                ++differing;
                // A pixel counts once, however many of its channels differ.
                break;
            }
    return double(differing) / (double(a.width) * a.height);
}

// Positions round down: going from 4 columns to 2 takes columns 0 and 2, and from 2 to 4 takes 0,
// 0, 1, 1. The picture must not be empty, as its width - 1 would wrap round.
RgbaImage resample_nearest(const RgbaImage& picture, std::uint32_t width, std::uint32_t height) {
    RgbaImage out = RgbaImage::filled(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            std::copy_n(picture.at(std::min(x * picture.width / width, picture.width - 1),
                                   std::min(y * picture.height / height, picture.height - 1)),
                        4, out.at(x, y));
    return out;
}

}  // namespace kivo::e2e
