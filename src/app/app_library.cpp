// The library's side of the application: its listing and previews, and the
// item actions that change the capture folder on the user's behalf
// (deleting after asking, opening, copying, the Open dialog).

#include <algorithm>

#include <fmt/format.h>

#include "app/app.hpp"
#include "core/gif_frames.hpp"
#include "core/image_codecs.hpp"
#include "core/log.hpp"
#include "core/utf8.hpp"
#include "guide/editable_copy.hpp"
#include "library/naming.hpp"
#include "library/text.hpp"
#include "platform/clipboard.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/services.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

namespace fs = std::filesystem;
using library::ItemKind;
using library::LibraryItem;

namespace {

// The Open dialog's one filter.
constexpr std::string_view kOpenExtensions[] = {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff", "ico",
                                                "kivoguide"};

// "*.[pP][nN][gG]": the dialog's patterns are case-sensitive.
std::string any_case_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        const char upper = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        if (upper == c) {
            pattern += c;
        } else {
            pattern += {'[', c, upper, ']'};
        }
    }
    return pattern;
}

// How a copy names what it copied.
std::string copied_words(const std::vector<LibraryItem>& items) {
    const std::size_t n = items.size();
    const bool all_images =
        std::ranges::all_of(items, [](const LibraryItem& item) { return item.kind == ItemKind::Image; });
    if (n == 1) return all_images ? "the image" : "the video";
    return all_images ? fmt::format("{} images", n) : fmt::format("{} files", n);
}

}  // namespace

std::string copy_notice(const std::vector<LibraryItem>& items, const Result<void>& copied) {
    const std::string what = copied_words(items);
    if (!copied) return fmt::format("Couldn't copy {}: {}", what, copied.error().full());
    if (items.size() == 1) return fmt::format("Copied {}", what);
    return fmt::format("Copied {}: paste them into a chat, an email or a folder", what);
}

std::string delete_summary(std::size_t deleted_of, std::size_t failed) {
    if (failed == 0) return fmt::format("Deleted {} captures", deleted_of);
    return fmt::format("Deleted {} of {} captures; {} could not be deleted", deleted_of - failed, deleted_of, failed);
}

void App::take_previews(shell::Gui& gui) {
    while (auto preview = thumbnail_rx.try_recv()) {
        // A preview that arrives again replaces the texture it had.
        // A tile shows the preview at a third of its size: without smaller copies it would shimmer.
        shell::TextureHandle texture = gui.textures().load(utf8_lossy(preview->path.native()), preview->picture,
                                                           {.linear = true, .mipmaps = true});
        library_state.thumbnail_textures.insert_or_assign(std::move(preview->path),
                                                          main_window::PreviewTexture{preview->modified, texture});
    }
}

void App::follow_capture_folder() {
    if (!services.watch_capture_folder) return;
    if (capture_folder_watch_ && capture_folder_watch_->folder() == settings.save_dir) {
        (void)capture_folder_watch_->take_change();
        return;
    }
    capture_folder_watch_.reset();  // its thread ends before the next one starts
    capture_folder_watch_ = services.watch_capture_folder(settings.save_dir, context_.waker());
}

void App::refresh_library() {
    // Before the listing: whatever lands while it runs wakes the UI again.
    follow_capture_folder();
    std::vector<library::LibraryItem> items = library::list_library(settings.save_dir);
    // A listing may change in the UI pass, after the library strip was drawn
    // (a first save taken by the editor's upkeep): the next frame draws it,
    // which nothing else may ask for while the user does nothing.
    if (items != library_state.items) context_.request_repaint();
    main_window::replace_listing(library_state, std::move(items));
    last_library_scan = kivo::clock().now();
}

void App::take_pages_written_at_start() {
    bool any = false;
    while (pages_written_at_start.try_recv()) any = true;
    if (any) refresh_library();
}

std::optional<fs::path> App::open_item_path() const {
    return std::visit(
        [](const auto& item) -> std::optional<fs::path> {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, open::Nothing>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, open::GuideEditor>) {
                if (!item.editor) return std::nullopt;
                return item.editor->page_path;
            } else if constexpr (std::is_same_v<T, open::Editor>) {
                return item.editor.path;
            } else {
                if (!item.player) return std::nullopt;
                return item.player->path;
            }
        },
        open_item);
}

void App::confirm_and_delete_item(const LibraryItem& item) {
    log::target("kivo::app")->debug("asking to delete {}", item.path.string());
    // The open item is saved before the question, as the Delete command does:
    // a delete that is cancelled or fails keeps its edits.
    if (open_item_path() == item.path) (void)autosave_open_item();
    ask_before_deleting({"Delete capture?", fmt::format("\u201c{}\u201d will be permanently deleted.", item.name),
                         "Delete"},
                        {{item}, false});
}

void App::delete_one(const LibraryItem& item) {
    if (open_item_path() == item.path) {
        // No save of it may still run when its file goes: it would bring the file back.
        (void)autosave_open_item();
        open_item = open::Nothing{};
    }
    if (auto deleted = library::delete_capture_files(item.path); !deleted) {
        set_error(fmt::format("Delete failed: {}", deleted.error().text()));
        return;
    }
    refresh_library();
}

void App::delete_selected_items() {
    std::vector<LibraryItem> items = library::items_in_set(library_state.items, library_state.selection.paths);
    const std::size_t n = items.size();
    if (n == 0) return;
    if (n == 1) {
        confirm_and_delete_item(items.front());
        library_state.selection.paths.clear();
        return;
    }
    ask_before_deleting({fmt::format("Delete {} captures?", n), fmt::format("{} captures will be permanently deleted.", n),
                         "Delete"},
                        {std::move(items), true});
}

void App::delete_several(const std::vector<LibraryItem>& items) {
    (void)autosave_open_item();
    if (const auto path = open_item_path();
        path && std::ranges::find(items, *path, &LibraryItem::path) != items.end())
        open_item = open::Nothing{};
    std::size_t failed = 0;
    for (const LibraryItem& item : items) failed += library::delete_capture_files(item.path) ? 0 : 1;
    library_state.selection.paths.clear();
    library_state.selection.anchor.reset();
    refresh_library();
    set_notice(delete_summary(items.size(), failed), failed == 0 ? NoticeKind::Done : NoticeKind::Failure);
}

void App::delete_command() {
    if (!library_state.selection.paths.empty()) {
        delete_selected_items();
        return;
    }
    const std::optional<fs::path> path = open_item_path();
    if (!path) return;
    // Saved before the question is asked.
    (void)autosave_open_item();
    const auto it = std::ranges::find(library_state.items, *path, &LibraryItem::path);
    if (it == library_state.items.end()) {
        set_error("This item isn't in the library");
        return;
    }
    confirm_and_delete_item(LibraryItem(*it));
}

void App::open_library_item(const LibraryItem& item) {
    drop_library_guide_opening();
    switch (item.kind) {
        case ItemKind::Image:
            // An animation is a video to watch: as a picture only its first frame would be kept.
            if (holds_gif_animation(item.path)) open_library_video(item.path);
            else open_library_picture(item.path);
            return;
        case ItemKind::Video: open_library_video(item.path); return;
        case ItemKind::Guide: open_library_guide(item.path); return;
    }
}

void App::open_library_video(const fs::path& path) {
    if (auto opened = open_video(path); !opened) set_status("Couldn't save: " + opened.error().full());
}

void App::copy_selection(const std::vector<LibraryItem>& copyable) {
    if (copyable.empty()) {
        set_error("Guides can't be copied: open one to export it");
        return;
    }
    if (copyable.size() == 1 && copyable.front().kind == ItemKind::Image) {
        start_picture_file_copy(copyable.front().path);
        const std::string what = copied_words(copyable);
        clipboard_copy->notice = fmt::format("Copying {}\u2026", what);
        clipboard_copy->copied_notice = copy_notice(copyable, {});
        clipboard_copy->failed_notice = fmt::format("Couldn't copy {}: ", what);
        set_status(clipboard_copy->notice);
        return;
    }
    std::vector<fs::path> paths;
    for (const LibraryItem& item : copyable) paths.push_back(item.path);
    const Result<void> copied = platform::copy_files(paths);
    set_notice(copy_notice(copyable, copied), copied ? NoticeKind::Done : NoticeKind::Failure);
}

void App::start_picture_file_copy(const fs::path& path) {
    // Reading a large picture and encoding it for the clipboard take longer than a frame.
    start_copy([read = services.read_picture_file, copy = services.copy_image, path]() -> Result<void> {
        auto picture = read(path);
        if (!picture) return fail(std::move(picture.error()));
        return copy(*picture);
    });
}

void App::paste_from_clipboard_into_library() {
    start_picture_import(ImportTarget::Library, std::nullopt, "Cannot paste", "No image on the clipboard");
}

void App::open_file_dialog() {
    platform::FileFilter filter{"Images and guides", {}};
    for (std::string_view extension : kOpenExtensions) filter.patterns.push_back(any_case_pattern(extension));
    platform::choose_file_to_open(file_dialog("Open image", std::move(filter)), [chosen = chosen_open_files_tx_, waker = context_.waker()](auto path) {
        if (!path) return;  // cancelled
        chosen.send(std::move(*path));
        waker.wake();
    });
}

platform::FileDialog App::file_dialog(std::string title, platform::FileFilter filter) const {
    return {std::move(title), std::move(filter), settings.save_dir, main_window_id_};
}

void App::take_chosen_open_files() {
    while (auto path = chosen_open_files.try_recv()) {
        if (guide::is_guide_file(*path)) open_guide_file(*path);
        else files_to_open.add({*path, "Cannot open", false}, services.read_picture_file, context_.waker());
    }
}

std::string desktop_failure_notice(DesktopAction action, const fs::path& file, std::string_view cause) {
    // A folder written with a trailing slash is named by its last component.
    const std::string name = library::file_name_text(file.has_filename() ? file : file.parent_path());
    switch (action) {
        case DesktopAction::Open: return fmt::format("Could not open {}: {}", name, cause);
        case DesktopAction::ShowInFolder: return fmt::format("Could not show {} in its folder: {}", name, cause);
    }
    return {};
}

void App::hand_to_desktop(DesktopAction action, const fs::path& file, std::string also) {
    auto failed = [action, file, also, notices = desktop_failures_tx_, waker = context_.waker()](std::string cause) {
        std::string notice = desktop_failure_notice(action, file, cause);
        if (!also.empty()) notice += " \u2014 " + also;
        notices.send(std::move(notice));
        waker.wake();
    };
    const auto& service = action == DesktopAction::Open ? services.open_with_default_app : services.show_in_folder;
    if (service) service(file, std::move(failed));
}

void App::take_desktop_failures() {
    while (auto notice = desktop_failures_.try_recv()) set_error(std::move(*notice));
}

void App::apply_library_requests(main_window::LibraryRequests requests) {
    if (requests.show_library_folder) hand_to_desktop(DesktopAction::Open, settings.save_dir);
    if (requests.new_from_clipboard) paste_from_clipboard_into_library();
    if (requests.open_dialog) open_file_dialog();
    if (requests.open_with_default_app) hand_to_desktop(DesktopAction::Open, *requests.open_with_default_app);
    if (requests.show_in_folder) hand_to_desktop(DesktopAction::ShowInFolder, *requests.show_in_folder);
    // Nothing is said of this copy, whatever becomes of it.
    if (requests.copy_picture) start_picture_file_copy(*requests.copy_picture);
    for (auto& preview : requests.previews) (void)thumbnail_requests.try_send(std::move(preview));

    // What changes the library, in this order.
    if (requests.item_to_open) open_library_item(*requests.item_to_open);
    if (requests.item_to_delete) confirm_and_delete_item(*requests.item_to_delete);
    if (requests.delete_requested) delete_selected_items();
    if (requests.copy_requested) copy_selection(requests.copyable);
}

}  // namespace kivo::app
