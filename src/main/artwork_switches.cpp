/*
 * Answers two command-line switches by writing artwork to files. Pictures are rendered in memory,
 * encoded, and written through the atomic file writer; a failure at any step travels up as a
 * result and is printed once, giving exit status 1. Any other command line yields no status, which
 * tells the caller to carry on with the normal start.
 */
#include "main/artwork_switches.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "branding/installer_art.hpp"
#include "core/atomic_file.hpp"
#include "core/bmp_writer.hpp"
#include "core/ico_writer.hpp"
#include "core/image.hpp"
#include "core/picture_writers.hpp"
#include "icon/ico_frames.hpp"
#include "icon/icon.hpp"

namespace kivo::startup {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Sizes above this are refused before any pixel is allocated.
constexpr std::uint32_t kMaxIconSwitchSize = 4096;
constexpr std::uint32_t kDefaultIconSize = 1024;

Result<void> write_bytes(const fs::path& path, const Bytes& bytes) {
    return with_context(write_file_atomic(path, std::as_bytes(std::span(bytes))),
                        fmt::format("writing {}", path.string()));
}

// A decimal number with an optional leading "+"; anything else means 1024. A
// number too large for any type stays too large, so that it is refused rather
// than taken for the default.
std::uint64_t parse_icon_size(std::string_view text) {
    // "+512" gives 512, while "-5", "12px", a lone "+" and empty text give 1024.
    if (text.starts_with('+')) text.remove_prefix(1);
    const bool digits = !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return kDefaultIconSize;
    std::uint64_t value = 0;
    // The text is all digits here, so the only possible error is a number out of range. The
    // maximum returned for it then fails the size check in write_icon_picture.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return UINT64_MAX;
    return value;
}

Result<void> write_icon_file(const fs::path& path) {
    auto frames = icon::ico_frames();
    if (!frames) return fail(std::move(frames.error()));
    auto ico = encode_ico(*frames);
    if (!ico) return fail(std::move(ico.error()));
    return write_bytes(path, *ico);
}

Result<void> write_icon_picture(const fs::path& path, std::uint64_t size) {
    // Picked before the size is checked and the icon rendered, so a path without a writer is
    // reported first.
    auto writer = picture_writer_for_path(path);
    if (!writer) return fail(std::move(writer.error()));
    // Checked at 64 bits, before the cast below: narrowed first, 4294967297 would pass as 1.
    if (size == 0 || size > kMaxIconSwitchSize)
        return fail("the icon size must be 1 to {} pixels, not {}", kMaxIconSwitchSize, size);
    auto bytes = (*writer)->encode(icon::render_icon(static_cast<std::uint32_t>(size)));
    if (!bytes) return fail(std::move(bytes.error()));
    return write_bytes(path, *bytes);
}

// For an ".ico" path the size text is not looked at, so even a size that would be refused for a
// picture is accepted.
Result<void> write_icon(const std::string& path, const std::string& size_text) {
    // Only the lower-case ending asks for the multi-size file; ".ICO" is one picture.
    if (path.ends_with(".ico")) return write_icon_file(path);
    return write_icon_picture(path, parse_icon_size(size_text));
}

// Stops at the first failure and leaves the files written before it in place. A folder that
// already exists is not an error.
Result<void> write_branding(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail("creating {}: {}", folder.string(), error.message());

    // The same background is rendered at scale 1 and scale 2, the second under the "@2x" name.
    for (auto [name, scale] : {std::pair{"dmg-background.png", 1u}, {"dmg-background@2x.png", 2u}}) {
        auto png = encode_png(branding::render_dmg_background(scale));
        if (!png) return fail(std::move(png.error()));
        if (auto written = write_bytes(folder / name, *png); !written) return written;
    }
    for (auto [name, render] : {std::pair{"installer-welcome.bmp", &branding::render_installer_welcome},
                                {"installer-header.bmp", &branding::render_installer_header}}) {
        auto bmp = encode_bmp(render(), BmpPixels::Rgb24);
        if (!bmp) return fail(std::move(bmp.error()));
        if (auto written = write_bytes(folder / name, *bmp); !written) return written;
    }
    return {};
}

int finish(const char* what, const Result<void>& outcome) {
    if (outcome) return 0;
    std::fprintf(stderr, "%s: %s\n", what, outcome.error().full().c_str());
    return 1;
}

}  // namespace

// The counts include the program's path, so one operand makes three arguments and two make four. A
// switch with an operand missing or to spare is not recognised and gives no status.
std::optional<int> run_artwork_switch(std::span<const std::string> args) {
    if (args.size() == 3 && args[1] == "--write-branding") return finish("write branding", write_branding(args[2]));
    if (args.size() == 4 && args[1] == "--write-icon") return finish("write icon", write_icon(args[2], args[3]));
    return std::nullopt;
}

}  // namespace kivo::startup
