// The clipboard: written through GtkClipboard (every GTK call on the desktop
// thread), read over a connection of the caller's own (selection_transfer),
// where a slow or stalled owner is bounded and can be cut short; pictures are
// decoded on the caller's thread afterwards.

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "core/atomic_file.hpp"
#include "core/image_codecs.hpp"
#include "core/utf8.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"
#include "platform/selection_transfer.hpp"
#include "platform/uri_list.hpp"

namespace kivo::platform {

namespace fs = std::filesystem;

namespace {

// The selection that copy and paste use, not the PRIMARY one that follows the mouse selection.
GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// What we offer: either text (GTK converts it for every text target) or raw
// bytes per target name.
struct Offer {
    std::string text;
    // Target name, then its bytes. A pair's place in the vector is the number GTK hands back to
    // give_bytes.
    std::vector<std::pair<std::string, std::string>> targets;
};

// GTK calls this each time someone asks for the text, perhaps long after the copy, so `data` must
// live until forget(). The text has to be UTF-8, which copy_text checks.
void give_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
    const auto* offer = static_cast<const Offer*>(data);
    gtk_selection_data_set_text(selection, offer->text.data(), static_cast<gint>(offer->text.size()));
}

void give_bytes(GtkClipboard*, GtkSelectionData* selection, guint index, gpointer data) {
    const auto* offer = static_cast<const Offer*>(data);
    // Leaving the selection unset tells the asker that the conversion failed.
    if (index >= offer->targets.size()) return;
    const std::string& bytes = offer->targets[index].second;
    // The target asked for is echoed as the type of the answer, and 8 says that the data is a run
    // of single bytes.
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
}

// GTK calls this once the clipboard gets other contents or is cleared; it is the only place that
// frees an offer the clipboard took.
void forget(GtkClipboard*, gpointer data) { delete static_cast<Offer*>(data); }

// Must run on the desktop thread. It uses up the caller's reference to `list` whether or not the
// clipboard is taken.
Result<void> take_clipboard(std::unique_ptr<Offer> offer, GtkTargetList* list, GtkClipboardGetFunc give) {
    gint count = 0;
    GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &count);
    const gboolean taken =
        gtk_clipboard_set_with_data(clipboard(), entries, static_cast<guint>(count), give, forget, offer.get());
    // GTK has made its own copy of the targets by now, so the table and the list can go on both
    // paths.
    gtk_target_table_free(entries, count);
    gtk_target_list_unref(list);
    // GTK does not call forget() for an offer it refused, so the unique_ptr still owns it and
    // frees it here.
    if (!taken) return fail("could not take the clipboard");
    offer.release();  // the clipboard owns it now and frees it in forget()
    return {};
}

Result<void> offer_text(std::string text) {
    return desktop().call([text = std::move(text)]() mutable -> Result<void> {
        auto offer = std::make_unique<Offer>();
        offer->text = std::move(text);
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        // The 0 is the number passed to the callback; give_text ignores it, as every text target
        // gets the same text.
        gtk_target_list_add_text_targets(list, 0);
        return take_clipboard(std::move(offer), list, give_text);
    });
}

Result<void> offer_bytes(std::vector<std::pair<std::string, std::string>> targets) {
    return desktop().call([targets = std::move(targets)]() mutable -> Result<void> {
        auto offer = std::make_unique<Offer>();
        offer->targets = std::move(targets);
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        for (std::size_t i = 0; i < offer->targets.size(); ++i) {
            // The index becomes the callback's number, by which give_bytes finds the pair again,
            // so the vector must not be reordered after this.
            gtk_target_list_add(list, gdk_atom_intern(offer->targets[i].first.c_str(), FALSE), 0,
                                static_cast<guint>(i));
        }
        return take_clipboard(std::move(offer), list, give_bytes);
    });
}

// Picture targets in the order they are asked for.
constexpr std::array<const char*, 6> kPictureTargets = {"image/png",  "image/bmp", "image/jpeg",
                                                        "image/webp", "image/tiff", "image/gif"};

// The most bytes of a file list read.
constexpr std::size_t kMaxFileListBytes = std::size_t{16} << 20;

bool offers(const std::vector<std::string>& targets, std::string_view target) {
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

// The first picture target among those the clipboard offers.
std::optional<std::string> picture_target(const std::vector<std::string>& targets) {
    // Our order decides, not the owner's: with "image/gif" listed before "image/png", PNG is still
    // taken.
    for (const char* target : kPictureTargets)
        if (offers(targets, target)) return target;
    return std::nullopt;
}

// The files of the first file list the clipboard offers.
std::vector<fs::path> offered_files(const std::vector<std::string>& targets, const TransferStop* stop) {
    using Parse = std::vector<fs::path> (*)(std::string_view);
    constexpr std::pair<const char*, Parse> kLists[] = {{"text/uri-list", files_of_uri_list},
                                                        {"x-special/gnome-copied-files", files_of_copied_files}};
    // A list that cannot be read or brings no data gives way to the next one. The first that is
    // read settles the answer, even if it parses to no files.
    for (const auto& [target, parse] : kLists) {
        if (!offers(targets, target)) continue;
        auto list = read_clipboard_target(target, kMaxFileListBytes, {}, stop);
        if (list && *list) return parse((*list)->view());
    }
    return {};
}

// What the decoders say of a picture whose declared size is past the limit.
constexpr std::string_view kTooLargeCause = "the picture is too large";

// The size a picture's first bytes declare, for the formats whose header says it.
std::optional<PictureSize> header_size(std::span<const std::uint8_t> head) {
    // Nothing comes back for the other formats, for which clipboard_picture_size has to decode the
    // whole picture.
    if (auto png = png_size(head)) return *png;
    return webp_size(head);
}

// Enough of a PNG or WebP for the size its header declares.
constexpr std::size_t kHeaderBytes = 64;

// Latin-1 bytes as UTF-8.
std::string utf8_of_latin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // A Latin-1 byte is the code point of the same number: 0xE9 becomes U+00E9, two bytes in
    // UTF-8. Without the cast to unsigned char, a signed char would turn it into a huge code
    // point.
    for (const char c : bytes) append_utf8(text, char32_t(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

Result<void> copy_text(std::string_view text) {
    // With a length given, this refuses a NUL byte inside the text as well.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return fail("the text is not valid UTF-8");
    return offer_text(std::string(text));
}

Result<void> copy_image(const RgbaImage& image) {
    // Encoded on the caller's thread, before the desktop thread is involved, so that a large
    // picture does not hold up GTK.
    auto png = encode_png(image);
    if (!png) return fail(std::move(png.error()).context("encoding the picture"));
    return offer_bytes({{"image/png", std::string(png->begin(), png->end())}});
}

Result<void> copy_files(const std::vector<fs::path>& paths) {
    // The same files in two forms. For files a and b the first is "a\r\nb\r\n", each URI with its
    // line end; the second is "copy\na\nb", the operation first and no line end after the last.
    std::string uri_list, gnome = "copy";
    for (const fs::path& path : paths) {
        auto uri = file_uri(path);
        // One path without a URI fails the whole copy, and the clipboard keeps what it had.
        if (!uri) return fail("{} cannot be put on the clipboard", path.native());
        uri_list += *uri + "\r\n";
        gnome += "\n" + *uri;
    }
    return offer_bytes({{"text/uri-list", uri_list}, {"x-special/gnome-copied-files", gnome}});
}

// A clipboard that cannot be read looks the same here as one without files; callers that must tell
// the two apart read the targets themselves.
std::vector<fs::path> clipboard_files(const TransferStop* stop) {
    auto targets = read_clipboard_targets(stop);
    return targets ? offered_files(*targets, stop) : std::vector<fs::path>{};
}

Result<std::vector<RgbaImage>> clipboard_file_images() { return decode_image_files(clipboard_files()); }

// A picture too large is told from a damaged one by looking for kTooLargeCause in the decoder's
// error, so that text must stay the same as the decoders'.
Result<RgbaImage> decode_clipboard_picture(std::span<const std::uint8_t> bytes) {
    if (auto size = check_clipboard_picture_size(bytes.size()); !size) return fail(std::move(size.error()));
    auto picture = decode_image(bytes);
    // A picture that decodes but is empty falls through and is reported as damaged.
    if (picture && !picture->empty()) return picture;
    // The user can do something about a picture too large, nothing about a damaged one.
    if (!picture && picture.error().full().find(kTooLargeCause) != std::string::npos)
        return fail("Clipboard picture too large");
    return fail("Clipboard picture damaged");
}

// An error means that reading or decoding failed; an empty optional means that no picture target
// is offered or that its owner sent nothing.
Result<std::optional<RgbaImage>> clipboard_bitmap(const TransferWatch& watch, const TransferStop* stop) {
    auto targets = read_clipboard_targets(stop);
    if (!targets) return fail(std::move(targets.error()));
    const auto target = picture_target(*targets);
    if (!target) return std::nullopt;
    auto bytes = read_clipboard_target(*target, kMaxClipboardPictureBytes, watch, stop);
    if (!bytes) return fail(std::move(bytes.error()));
    if (!*bytes) return std::nullopt;
    auto picture = decode_clipboard_picture((*bytes)->bytes());
    if (!picture) return fail(std::move(picture.error()));
    return std::move(*picture);
}

std::optional<RgbaImage> clipboard_image() {
    // Only the first picture file is decoded: one picture is all that is asked for.
    DecodeBudget budget(kMaxPastedBytes, "the pasted pictures");
    // Files go before the bitmap. Any failure here, in the check or in decoding the first file, is
    // dropped and the bitmap is tried instead.
    if (auto files = check_picture_files(clipboard_files(), budget); files && !files->empty())
        if (auto first = decode_picture_file(files->front(), budget)) return std::move(*first);
    auto bitmap = clipboard_bitmap();
    return bitmap ? std::move(*bitmap) : std::nullopt;
}

Result<std::vector<RgbaImage>> clipboard_images() {
    auto files = clipboard_file_images();
    // Unlike clipboard_image, an error with the files is handed back at once; the bitmap is read
    // only when there were no files.
    if (!files || !files->empty()) return files;
    auto bitmap = clipboard_bitmap();
    if (!bitmap) return fail(std::move(bitmap.error()));
    if (*bitmap) return std::vector<RgbaImage>{std::move(**bitmap)};
    return std::vector<RgbaImage>{};
}

Result<std::optional<std::string>> clipboard_text(const TransferStop* stop) {
    using Convert = std::string (*)(std::string_view);
    constexpr std::pair<const char*, Convert> kTexts[] = {{"UTF8_STRING", utf8_lossy}, {"STRING", utf8_of_latin1}};
    // STRING is asked for only when UTF8_STRING brought nothing; an error with either ends the
    // search.
    for (const auto& [target, convert] : kTexts) {
        auto bytes = read_clipboard_target(target, kMaxClipboardTextBytes, {}, stop, {}, text_too_large);
        if (!bytes) return fail(std::move(bytes.error()));
        if (*bytes) return convert((*bytes)->view());
        // A stopped read can also come back without data, and without this check the next target
        // would still be asked for.
        if (stop && stop->stopped()) break;
    }
    return std::nullopt;
}

// Tries the cheapest source first: the size a file declares, then the header of the offered
// picture, and a full decode only when neither tells.
Result<std::optional<PictureSize>> clipboard_picture_size(const TransferStop& stop) {
    auto targets = read_clipboard_targets(&stop);
    if (!targets) return fail(std::move(targets.error()));
    DecodeBudget budget(kMaxPastedBytes, "the pasted pictures");
    if (auto files = check_picture_files(offered_files(*targets, &stop), budget); files && !files->empty()) {
        // The check already found this size, so the file need not be decoded.
        if (files->front().declared) return files->front().declared;
        auto first = decode_picture_file(files->front(), budget);
        if (!first) return fail(std::move(first.error()));
        return PictureSize{first->width, first->height};
    }
    const auto target = picture_target(*targets);
    if (!target) return std::nullopt;
    auto head = read_clipboard_head(*target, kHeaderBytes, &stop);
    // A failed read is passed on as an error, while a missing answer becomes an empty optional,
    // meaning no picture.
    if (!head || !*head) return head ? Result<std::optional<PictureSize>>() : fail(std::move(head.error()));
    if (auto size = header_size((*head)->bytes())) return size;
    // Other formats tell their size only once decoded.
    auto bytes = read_clipboard_target(*target, kMaxClipboardPictureBytes, {}, &stop);
    if (!bytes || !*bytes) return bytes ? Result<std::optional<PictureSize>>() : fail(std::move(bytes.error()));
    auto picture = decode_clipboard_picture((*bytes)->bytes());
    if (!picture) return fail(std::move(picture.error()));
    return PictureSize{picture->width, picture->height};
}

Result<void> check_clipboard_picture_size(std::size_t bytes) {
    // The limit itself still passes; one byte more fails. This counts the encoded bytes, not the
    // decoded pixels.
    if (bytes <= kMaxClipboardPictureBytes) return {};
    return fail(picture_too_large(std::to_string(bytes), kMaxClipboardPictureBytes));
}

}  // namespace kivo::platform
