// The picture editor as the main window's open item: pictures handed to it
// (imports, library pictures, new canvases, opened picture files), and its upkeep
// every frame: keys and clipboard, the background save, the remembered tool.

#include <algorithm>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/capture_files.hpp"
#include "core/atomic_file.hpp"
#include "core/image_codecs.hpp"
#include "core/log.hpp"
#include "editor/open_picture.hpp"
#include "editor/save_worker.hpp"
#include "editor/ui/editor_keys.hpp"
#include "library/naming.hpp"
#include "library/text.hpp"
#include "shell/gui.hpp"

namespace kivo::app {

namespace fs = std::filesystem;

editor::Editor* App::open_editor() {
    auto* item = std::get_if<open::Editor>(&open_item);
    return item ? &item->editor : nullptr;
}

Result<void> App::open_in_editor(editor::Editor e) {
    // What is open keeps its edits when they cannot be saved; the new picture is stored already.
    if (auto saved = autosave_open_item(); !saved) {
        set_error("Couldn't save: " + saved.error().full());
        return saved;
    }
    show_in_editor(std::move(e));
    return {};
}

void App::show_in_editor(editor::Editor e) {
    if (settings.editor_tool)
        if (const auto tool = editor::tool_from_name(*settings.editor_tool)) e.set_tool(*tool);
    open_item = open::Editor{std::move(e)};
}

App::NewPicture App::store_new_picture(editor::Editor e, bool open) {
    Result<void> opened;
    // An empty picture, or a folder that would not even take the reserved
    // name, fails its save at once, here, with nothing opened.
    const bool can_wait = !e.picture->empty() && library::holds_reservation(e.path);
    if (open && can_wait && (opened = autosave_open_item())) {
        // No frame waits for the encoder: the library shows the picture once it is written.
        services.start_first_save(e, context_.waker());
        show_in_editor(std::move(e));
        return {};
    }
    if (!open && can_wait) {
        services.start_first_save(e, context_.waker());
        unopened_saves.push_back(std::move(e));
        return {};
    }
    auto saved = e.save();
    if (!saved) library::release_reservation(e.path);
    return {std::move(saved), std::move(opened)};
}

void App::take_unopened_saves() {
    bool ended = false;
    std::erase_if(unopened_saves, [&](editor::Editor& e) {
        auto reply = e.save_job->reply.try_recv();
        if (!reply && reply.error() == TryRecvError::Empty) return false;
        auto joined = e.save_job->thread.join();
        Result<void> saved = reply ? std::move(*reply) : Result<void>(fail("the save worker stopped without an answer"));
        if (!joined) saved = fail(std::move(joined.error()));
        if (!saved) {
            library::release_reservation(e.path);
            set_error("Could not save capture: " + saved.error().full());
        }
        ended = true;
        return true;
    });
    if (ended) refresh_library();
}

void App::wait_for_unopened_saves(std::chrono::steady_clock::time_point deadline) {
    for (editor::Editor& e : unopened_saves)
        if (!editor::wait_for_running_save(e, deadline))
            log::target("kivo::app")->warn("quit before a capture's save finished: {}", e.path.string());
    unopened_saves.clear();
}

std::string kept_open_notice(std::string_view done, const Error& unsaved) {
    return fmt::format("{} (Could not save the open item: {})", done, unsaved.full());
}

bool App::import_image(RgbaImage picture) {
    const fs::path path = library::unique_capture_path(settings.save_dir, picture_extension(settings));
    auto stored = store_new_picture(editor::Editor(path, std::move(picture), std::nullopt, false), true);
    if (!stored.saved) {
        set_error("Import failed: " + stored.saved.error().full());
        return false;
    }
    if (!stored.opened) set_error("Couldn't save: " + stored.opened.error().full());
    library_state.reveal = path;
    refresh_library();
    return true;
}

void App::add_images_to_library(std::vector<RgbaImage> pictures) {
    const std::size_t given = pictures.size();
    std::size_t added = 0;
    for (RgbaImage& picture : pictures) added += import_image(std::move(picture)) ? 1 : 0;
    // The count says how many were really added.
    if (given > 1) set_status(fmt::format("{} images added to the library", added));
}

void App::new_blank_canvas() {
    constexpr std::uint32_t kFills[] = {0xFFFFFFFF, 0x00000000, 0xFF201A18};  // White, Transparent, Dark (RGBA, little-endian)
    const auto side = [](std::uint32_t v) { return std::max<std::uint32_t>(v, 1); };
    const std::uint8_t background = std::min<std::uint8_t>(new_image_background, 2);
    RgbaImage picture = RgbaImage::filled(side(new_image_size.width), side(new_image_size.height), kFills[background]);
    // A transparent canvas is always PNG.
    const std::string_view ext = background == 1 ? "png" : picture_extension(settings);
    const fs::path path = library::unique_capture_path(settings.save_dir, ext);
    auto stored = store_new_picture(editor::Editor(path, std::move(picture), std::nullopt, false), true);
    if (!stored.saved) {
        set_error("Couldn't create the canvas: " + stored.saved.error().full());
        return;
    }
    const Result<void>& opened = stored.opened;
    library_state.reveal = path;
    refresh_library();
    // The hint to paste onto it only when the canvas is what is open.
    if (!opened) set_error(kept_open_notice("New canvas added to the library", opened.error()));
    else set_status("New canvas — press Ctrl+V to paste an image onto it");
}

namespace {

std::string opening_notice(const fs::path& path) {
    return fmt::format("Opening {}\u2026", library::file_name_text(path));
}

}  // namespace

void App::open_library_picture(const fs::path& path) {
    // A second click on a picture still being read asks for nothing new.
    if (std::ranges::find(picture_openings, path, &editor::PictureOpening::path) != picture_openings.end()) return;
    picture_openings.emplace_back(path, context_.waker(), services.read_library_picture);
    set_status(opening_notice(path));
    toast->held = true;
}

void App::take_opened_pictures() {
    if (!std::holds_alternative<mode::Idle>(mode)) return;
    while (!picture_openings.empty()) {
        auto opened = picture_openings.front().take();
        if (!opened) return;
        const fs::path path = picture_openings.front().path();
        picture_openings.pop_front();
        if (!*opened) {
            set_error(opened->error().full());
            continue;
        }
        // The progress notice has said all there was.
        if (toast && toast->held && toast->text == opening_notice(path)) toast.reset();
        (void)open_in_editor(std::move(**opened));
    }
}

void App::open_picture_file(const fs::path& path) {
    files_to_open.add({path, fmt::format("Cannot open {}", library::file_name_text(path)), true}, services.read_picture_file,
                      context_.waker());
}

void App::take_opened_files() {
    if (!std::holds_alternative<mode::Idle>(mode)) return;
    while (auto opened = files_to_open.take(services.read_picture_file, context_.waker())) {
        if (!opened->picture) {
            set_error(fmt::format("{}: {}", opened->file.refusal, opened->picture.error().text()));
            continue;
        }
        if (opened->file.save_open_item_first) {
            if (auto saved = autosave_open_item(); !saved) {
                set_error("Couldn't save: " + saved.error().full());
                continue;
            }
        }
        import_image(std::move(*opened->picture));
    }
}

void App::editor_upkeep(shell::Gui& gui) {
    editor::Editor* e = open_editor();
    if (!e) return;
    if (auto landed = editor::picture_job_upkeep(*e)) set_notice(std::move(*landed));
    editor::EditorKeys keys = editor::hold_keys_while_busy(*e, editor::read_editor_keys());
    if (!e->held_keys.empty() && !e->holds_keys()) gui.request_repaint();
    // Keys typed into the New Image window are not the picture's behind it.
    if (new_image_dialog_open) keys = editor::EditorKeys{.typing = keys.typing, .pointer_held = keys.pointer_held};
    if (auto notice = editor::handle_keys_and_clipboard(*e, keys, context_.waker())) set_notice(std::move(*notice));
    // Whether a copied mark's picture is still on the clipboard is learnt from
    // the import worker's read too: an owner that never answers holds no frame.
    if (std::exchange(e->paste_requested, false)) paste_pictures(ImportTarget::Editor, true);
    const editor::SaveUpkeep saved = editor::save_upkeep(*e, keys.pointer_held, context_.waker());
    if (saved.repaint_after)
        gui.request_repaint_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(*saved.repaint_after));
    if (saved.library_changed) refresh_library();
    if (saved.notice) set_notice(*saved.notice);
    remember_editor_tool(e->tool);
}

void App::paste_pictures(ImportTarget target, bool copied_mark_first) {
    if (start_picture_import(target, std::nullopt, "Cannot paste", "No image on the clipboard"))
        picture_import->copied_mark_first = copied_mark_first;
}

void App::remember_editor_tool(editor::Tool tool) {
    // Area selection and cropping are steps of a moment, not a tool to come back to.
    if (tool == editor::Tool::Marquee || tool == editor::Tool::Crop) return;
    const std::string name(editor::tool_name(tool));
    if (settings.editor_tool == name) return;
    settings.editor_tool = name;
    services.save_settings(settings);
}

}  // namespace kivo::app
