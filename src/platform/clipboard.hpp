#pragma once
// The clipboard: text, pictures (PNG) and file lists (text/uri-list and
// x-special/gnome-copied-files), put there through GTK on the desktop thread
// and read over a connection of our own. Pictures read
// from outside are bounded by the decode limit, a picture payload by its own
// cap, and the files of one paste by one budget together. A read waits on
// the clipboard's owner, another program that may answer late or never:
// never on the UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/image.hpp"
#include "platform/selection_transfer.hpp"

namespace kivo::platform {

Result<void> copy_text(std::string_view text);
Result<void> copy_image(const RgbaImage& image);
Result<void> copy_files(const std::vector<std::filesystem::path>& paths);

// The files on the clipboard, in order; empty when there are none or any
// entry is not a local file, or when `stop` cut the read short.
std::vector<std::filesystem::path> clipboard_files(const TransferStop* stop = nullptr);
// The pictures among those files, in order, within the budget of one paste
// (the others are skipped); over it, or with a damaged picture, none.
Result<std::vector<RgbaImage>> clipboard_file_images();
// A picture the clipboard offered, decoded; refused as "Clipboard picture
// too large" past the payload cap or the decode limit, else as "Clipboard
// picture damaged".
Result<RgbaImage> decode_clipboard_picture(std::span<const std::uint8_t> bytes);
// The clipboard's own picture (image/png), none when it offers none; an
// offered picture that does not decode is refused as above, and one that
// passes the payload cap as soon as its owner announces or sends that much.
// `watch` hears how far a transfer in pieces has come; `stop` cuts it short
// (none). Not on the desktop thread.
Result<std::optional<RgbaImage>> clipboard_bitmap(const TransferWatch& watch = {}, const TransferStop* stop = nullptr);
// The size of the picture clipboard_image() would give, read from the
// header alone where it says the size (PNG, WebP); none without a picture.
// Cut short by `stop`. Not on the desktop thread.
Result<std::optional<PictureSize>> clipboard_picture_size(const TransferStop& stop);
// The first copied picture file (the only one decoded), else the
// clipboard's picture, else none.
std::optional<RgbaImage> clipboard_image();
// All copied picture files, else the clipboard's picture, else nothing; the
// error says why what is there cannot be pasted.
Result<std::vector<RgbaImage>> clipboard_images();
// The clipboard's text (UTF8_STRING, else Latin-1 STRING) as UTF-8, its
// ill-formed bytes replaced; none when it offers none or `stop` cut the read
// short; refused as "Clipboard text too large" past kMaxClipboardTextBytes.
// Not on the desktop thread.
Result<std::optional<std::string>> clipboard_text(const TransferStop* stop = nullptr);
// More than a text field wants typed into it within a frame.
inline constexpr std::size_t kMaxClipboardTextBytes = std::size_t{1} << 20;  // 1 MiB

// The most bytes of a picture payload that are decoded.
inline constexpr std::size_t kMaxClipboardPictureBytes = std::size_t{256} << 20;  // 256 MiB
// "Clipboard picture too large" when `bytes` passes that.
Result<void> check_clipboard_picture_size(std::size_t bytes);

// Straight alpha from the GUI toolkit's premultiplied RGBA; 0 × 0 when
// `pixels` holds fewer than width × height pixels.
RgbaImage unpremultiply_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels);

}  // namespace kivo::platform
