// Videos in the main window: opening one in the player, what its panel
// reports back, and the exports that outlived their player.

#include "app/app.hpp"
#include "core/log.hpp"
#include "core/thread.hpp"
#include "library/text.hpp"
#include "player/gif_video.hpp"
#include "player/video_source.hpp"

namespace kivo::app {

namespace {

// Size in pixels and playing time, gathered in one form so that the code below needn't care
// whether the source is an MP4 or a GIF.
struct VideoShape {
    std::uint32_t width = 0, height = 0;
    double duration = 0;
};

// Tries the MP4 first and otherwise dereferences gif() unchecked, so the source must hold one of
// the two.
VideoShape shape_of(player::VideoSource& source) {
    if (const player::Mp4Video* mp4 = source.mp4()) return {mp4->width, mp4->height, mp4->duration};
    player::GifVideo& gif = *source.gif();
    // The GIF's duration sits in a list with its own mutex, held here while it is read. What is
    // returned is a copy from this moment.
    std::lock_guard lock(gif.list->mutex);
    return {gif.header.width, gif.header.height, gif.list->duration};
}

// The source, when the player can show it.
Result<player::VideoSource> open_for_player(const std::filesystem::path& path, std::uint32_t texture_limit) {
    auto source = player::VideoSource::open(path, player::GifLoad::Background);
    if (!source) return fail(std::move(source.error()));
    // Only an MP4 can be refused here. The test comes before the size check, so a file failing
    // both is reported for its B-frames.
    if (const player::Mp4Video* mp4 = source->mp4(); mp4 && mp4->has_b_frames)
        return fail("this video stores its frames out of order (B-frames), which Kivo's player doesn't support");
    const VideoShape shape = shape_of(*source);
    // Each side is held to the limit separately, and a side equal to it passes: with a limit of
    // 8192, 8192×100 is accepted and 8193×100 refused.
    if (shape.width > texture_limit || shape.height > texture_limit)
        return fail("this video is {}\u00D7{}, larger than the GPU can show ({} px a side)", shape.width, shape.height,
                    texture_limit);
    return source;
}

}  // namespace

// An error return means only that autosaving the open item failed, and that item stays open. A
// video the player refuses still returns success, as the user has been told and the file handed to
// the desktop by then.
Result<void> App::open_video(const std::filesystem::path& path) {
    if (auto saved = autosave_open_item(); !saved) return saved;
    auto source = open_for_player(path, textures_->max_side());
    if (!source) {
        // The desktop may have nothing to open it with either: the user hears
        // why Kivo refused, and again with the desktop's own failure.
        const std::string refusal = source.error().full();
        log::target("kivo::app")->warn("in-app preview failed: {}", refusal);
        set_error(fmt::format("Kivo can't play {}: {}", library::file_name_text(path), refusal));
        hand_to_desktop(DesktopAction::Open, path, "Kivo can't play it: " + refusal);
        return {};
    }
    // Everything needed from the source is read before the spawn below moves it away.
    const VideoShape shape = shape_of(*source);
    const bool opaque = source->mp4() != nullptr;
    // Shared by the playback thread and the player, so it lives until both let go. The duration is
    // set before the thread starts, so the two can't race on it.
    auto slot = std::make_shared<player::FrameSlot>();
    slot->duration = shape.duration;
    auto [commands, received] = channel<player::PlayerCommand>();
    // Nothing joins it: it ends once the player's sender is gone.
    spawn("", [received = std::move(received), frames = player::video_frames(std::move(*source)), slot,
               waker = context_.waker()]() mutable {
        player::playback_thread(std::move(received), std::move(frames), std::move(slot), std::move(waker));
    }).detach();
    (void)commands.send(player::PlayerCommand::play());

    auto opened = std::make_unique<player::Player>();
    opened->commands = std::move(commands);
    opened->path = path;
    opened->waker = context_.waker();
    opened->slot = std::move(slot);
    opened->duration = shape.duration;
    opened->opaque = opaque;
    opened->running_exports = running_exports;
    // Replaces whatever was open, which is why the autosave had to come first.
    open_item = open::Player{std::move(opened)};
    return {};
}

// The outcome is taken by value: open_video replaces the open item, while the saved path inside
// the outcome must stay readable.
void App::apply_player_outcome(player::PanelOutcome outcome) {
    const std::optional<std::filesystem::path> path = open_item_path();
    if (outcome.desktop && path) {
        const bool reveal = *outcome.desktop == player::DesktopRequest::ShowInFolder;
        hand_to_desktop(reveal ? DesktopAction::ShowInFolder : DesktopAction::Open, *path);
    }
    if (!outcome.finished) return;
    if (const auto* saved = std::get_if<player::export_status::Saved>(&*outcome.finished)) {
        refresh_library();
        const std::string done = player::saved_notice(*saved);
        if (auto opened = open_video(saved->path); !opened) set_error(kept_open_notice(done, opened.error()));
        else set_status(done);
    } else if (const auto* failed = std::get_if<player::export_status::Failed>(&*outcome.finished)) {
        set_error(failed->text);
    }
}

// Unlike apply_player_outcome, this doesn't open the saved file, so whatever the user has open
// stays. A status neither saved nor failed passes without a notice.
void App::collect_exports() {
    for (const player::ExportStatus& status : running_exports->take_finished()) {
        if (const auto* saved = std::get_if<player::export_status::Saved>(&status)) {
            refresh_library();
            set_status(player::saved_notice(*saved));
        } else if (const auto* failed = std::get_if<player::export_status::Failed>(&status)) {
            set_error(failed->text);
        }
    }
}

}  // namespace kivo::app
