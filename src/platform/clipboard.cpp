// The clipboard through GtkClipboard. Every GTK call runs on the desktop
// thread; pictures are decoded on the caller's thread afterwards.

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "core/atomic_file.hpp"
#include "core/image_codecs.hpp"
#include "platform/clipboard.hpp"
#include "platform/desktop.hpp"
#include "platform/selection_transfer.hpp"
#include "platform/uri_list.hpp"

namespace kivo::platform {

namespace fs = std::filesystem;

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// What we offer: either text (GTK converts it for every text target) or raw
// bytes per target name.
struct Offer {
    std::string text;
    std::vector<std::pair<std::string, std::string>> targets;
};

void give_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
    const auto* offer = static_cast<const Offer*>(data);
    gtk_selection_data_set_text(selection, offer->text.data(), static_cast<gint>(offer->text.size()));
}

void give_bytes(GtkClipboard*, GtkSelectionData* selection, guint index, gpointer data) {
    const auto* offer = static_cast<const Offer*>(data);
    if (index >= offer->targets.size()) return;
    const std::string& bytes = offer->targets[index].second;
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
}

void forget(GtkClipboard*, gpointer data) { delete static_cast<Offer*>(data); }

Result<void> take_clipboard(std::unique_ptr<Offer> offer, GtkTargetList* list, GtkClipboardGetFunc give) {
    gint count = 0;
    GtkTargetEntry* entries = gtk_target_table_new_from_list(list, &count);
    const gboolean taken =
        gtk_clipboard_set_with_data(clipboard(), entries, static_cast<guint>(count), give, forget, offer.get());
    gtk_target_table_free(entries, count);
    gtk_target_list_unref(list);
    if (!taken) return fail("could not take the clipboard");
    offer.release();  // the clipboard owns it now and frees it in forget()
    return {};
}

Result<void> offer_text(std::string text) {
    return desktop().call([text = std::move(text)]() mutable -> Result<void> {
        auto offer = std::make_unique<Offer>();
        offer->text = std::move(text);
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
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
            gtk_target_list_add(list, gdk_atom_intern(offer->targets[i].first.c_str(), FALSE), 0,
                                static_cast<guint>(i));
        }
        return take_clipboard(std::move(offer), list, give_bytes);
    });
}

// The clipboard's content for `target`; none when it has none. Desktop thread.
std::optional<std::string> contents(const char* target) {
    GtkSelectionData* selection = gtk_clipboard_wait_for_contents(clipboard(), gdk_atom_intern(target, FALSE));
    if (!selection) return std::nullopt;
    const gint length = gtk_selection_data_get_length(selection);
    std::optional<std::string> bytes;
    if (length >= 0) {
        bytes.emplace(reinterpret_cast<const char*>(gtk_selection_data_get_data(selection)),
                      static_cast<std::size_t>(length));
    }
    gtk_selection_data_free(selection);
    return bytes;
}

std::vector<fs::path> files_on_desktop() {
    if (auto list = contents("text/uri-list")) return files_of_uri_list(*list);
    if (auto copied = contents("x-special/gnome-copied-files")) return files_of_copied_files(*copied);
    return {};
}

// Picture targets in the order they are asked for.
constexpr std::array<const char*, 6> kPictureTargets = {"image/png",  "image/bmp", "image/jpeg",
                                                        "image/webp", "image/tiff", "image/gif"};

// The first picture target the clipboard offers.
std::optional<std::string> picture_target_on_desktop() {
    GdkAtom* atoms = nullptr;
    gint count = 0;
    if (!gtk_clipboard_wait_for_targets(clipboard(), &atoms, &count)) return std::nullopt;
    std::vector<std::string> offered;
    for (gint i = 0; i < count; ++i) {
        std::unique_ptr<char, decltype(&g_free)> name(gdk_atom_name(atoms[i]), g_free);
        if (name) offered.emplace_back(name.get());
    }
    g_free(atoms);
    for (const char* target : kPictureTargets) {
        if (std::find(offered.begin(), offered.end(), target) != offered.end()) return target;
    }
    return std::nullopt;
}

// What the decoders say of a picture whose declared size is past the limit.
constexpr std::string_view kTooLargeCause = "the picture is too large";

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

Result<void> copy_text(std::string_view text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return fail("the text is not valid UTF-8");
    return offer_text(std::string(text));
}

Result<void> copy_image(const RgbaImage& image) {
    auto png = encode_png(image);
    if (!png) return fail(std::move(png.error()).context("encoding the picture"));
    return offer_bytes({{"image/png", std::string(png->begin(), png->end())}});
}

Result<void> copy_files(const std::vector<fs::path>& paths) {
    std::string uri_list, gnome = "copy";
    for (const fs::path& path : paths) {
        auto uri = file_uri(path);
        if (!uri) return fail("{} cannot be put on the clipboard", path.native());
        uri_list += *uri + "\r\n";
        gnome += "\n" + *uri;
    }
    return offer_bytes({{"text/uri-list", uri_list}, {"x-special/gnome-copied-files", gnome}});
}

std::vector<fs::path> clipboard_files() { return desktop().call(files_on_desktop); }

Result<std::vector<RgbaImage>> clipboard_file_images() { return decode_image_files(clipboard_files()); }

Result<RgbaImage> decode_clipboard_picture(std::span<const std::uint8_t> bytes) {
    if (auto size = check_clipboard_picture_size(bytes.size()); !size) return fail(std::move(size.error()));
    auto picture = decode_image(bytes);
    if (picture && !picture->empty()) return picture;
    // The user can do something about a picture too large, nothing about a damaged one.
    if (!picture && picture.error().full().find(kTooLargeCause) != std::string::npos)
        return fail("Clipboard picture too large");
    return fail("Clipboard picture damaged");
}

Result<std::optional<RgbaImage>> clipboard_bitmap(const TransferWatch& watch) {
    const auto target = desktop().call(picture_target_on_desktop);
    if (!target) return std::nullopt;
    auto bytes = read_clipboard_target(*target, kMaxClipboardPictureBytes, watch);
    if (!bytes) return fail(std::move(bytes.error()));
    if (!*bytes) return std::nullopt;
    auto picture = decode_clipboard_picture(as_bytes(**bytes));
    if (!picture) return fail(std::move(picture.error()));
    return std::move(*picture);
}

std::optional<RgbaImage> clipboard_image() {
    // Only the first picture file is decoded: one picture is all that is asked for.
    DecodeBudget budget(kMaxPastedBytes, "the pasted pictures");
    if (auto files = check_picture_files(clipboard_files(), budget); files && !files->empty())
        if (auto first = decode_picture_file(files->front(), budget)) return std::move(*first);
    auto bitmap = clipboard_bitmap();
    return bitmap ? std::move(*bitmap) : std::nullopt;
}

Result<std::vector<RgbaImage>> clipboard_images() {
    auto files = clipboard_file_images();
    if (!files || !files->empty()) return files;
    auto bitmap = clipboard_bitmap();
    if (!bitmap) return fail(std::move(bitmap.error()));
    if (*bitmap) return std::vector<RgbaImage>{std::move(**bitmap)};
    return std::vector<RgbaImage>{};
}

Result<void> check_clipboard_picture_size(std::size_t bytes) {
    if (bytes <= kMaxClipboardPictureBytes) return {};
    return fail(Error::format("{} bytes, more than the {} MiB a clipboard picture may hold", bytes,
                              kMaxClipboardPictureBytes >> 20)
                    .context("Clipboard picture too large"));
}

}  // namespace kivo::platform
