/*
 * Reads a GIF's compressed frames into a shared list and, for playback, draws them on a thread
 * that leaves canvas checkpoints along the way. Opening reads the first frame on the caller's
 * thread, so a video that is returned has at least one. The first-frame and whole loads finish
 * there and mark the list done; the background load passes the reader, which continues at the
 * second frame, to a detached thread that marks it at its end. That thread holds the list weakly,
 * so it stops once the owner lets go. Reading, decoding and drawing happen outside the list's
 * lock.
 */
#include "player/gif_video.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/fatal.hpp"
#include "core/log.hpp"
#include "core/thread.hpp"
#include "core/unique_fd.hpp"

namespace kivo::player {
namespace {

constexpr std::uint64_t kMaxScreenPixels = 67'108'864;
constexpr std::uint64_t kCheckpointMemory = 134'217'728;
constexpr std::uint64_t kFrameCost = 4096;

auto logger() { return log::target("kivo::player"); }

// A file read through an 8 KiB buffer.
class BufferedInput {
public:
    explicit BufferedInput(UniqueFd fd) : fd_(std::move(fd)), buffer_(8192) {}
    std::size_t read(std::span<std::uint8_t> out) {
        if (next_ == end_ && !fill()) return 0;
        // Hands out only what is left in the buffer, so a short count doesn't mean the end; the
        // next call refills it.
        std::size_t n = std::min(out.size(), end_ - next_);
        std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(next_), n, out.begin());
        next_ += n;
        return n;
    }

private:
    bool fill() {
        for (;;) {
            ssize_t n = ::read(fd_.get(), buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            next_ = 0;
            // A read error other than an interruption counts as the end of the input, so the
            // decoder sees a stream that stops there.
            end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
            return n > 0;
        }
    }
    UniqueFd fd_;
    std::vector<std::uint8_t> buffer_;
    std::size_t next_ = 0, end_ = 0;
};

Result<GifInput> open_input(const std::filesystem::path& path) {
    const auto cant_open = [&](int code) {
        return fail(Error(std::error_code(code, std::generic_category()).message()).context(fmt::format("can't open {}", path.string())));
    };
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the
    // check for a regular file could refuse it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return cant_open(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return cant_open(errno);
    if (!S_ISREG(st.st_mode))
        return fail(Error("not a regular file").context(fmt::format("can't open {}", path.string())));
    // The returned callable owns the buffer and, through it, the open file.
    auto input = std::make_shared<BufferedInput>(std::move(fd));
    return GifInput([input](std::span<std::uint8_t> out) { return input->read(out); });
}

struct ReaderThread {
    std::string name;
    GifReader reader;
    GifHeader header;
    GifCanvas canvas;
    std::weak_ptr<GifFrameList> list;
    GifCheckpointPlan plan;
};

// One frame read, drawn, and perhaps kept as a checkpoint; false when there is nothing more to do.
Result<bool> reader_step(ReaderThread& t, std::uint64_t& cost) {
    // Locked anew for each step, so the thread keeps the list alive for one frame at most after
    // its owner has dropped it.
    std::shared_ptr<GifFrameList> list = t.list.lock();
    if (!list) return false;
    auto next = read_next_frame(t.reader, *list);
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next) return false;
    const auto& [index, frame] = **next;
    // A frame that can't be decoded leaves the canvas unchanged but stays in the list, so the
    // indexes and start times of later frames don't shift.
    if (auto pixels = GifCanvas::decode_frame(t.header, *frame); pixels)
        t.canvas.blit_frame(*frame, *pixels, false);
    else
        logger()->warn("frame {} of {} can't be decoded: {}", index, t.name, pixels.error().full());
    // The fixed part makes tiny frames count too. On a 640×480 GIF the budget is 2,457,600 and a
    // full frame costs 307,200 + 4096 = 311,296, so a checkpoint falls due after eight such
    // frames.
    cost += std::uint64_t(frame->width) * frame->height + kFrameCost;
    if (cost >= t.plan.budget) {
        // The canvas is copied before the lock is taken, so whoever else wants the list doesn't
        // wait for the copy.
        auto copy = std::make_shared<const GifCanvas>(t.canvas);
        std::lock_guard lock(list->mutex);
        add_checkpoint(list->checkpoints, {index, std::move(copy)}, t.plan);
        cost = 0;
    }
    return true;
}

void gif_reader_thread(ReaderThread t) {
    std::optional<Error> error;
    try {
        std::uint64_t cost = 0;
        for (;;) {
            auto more = reader_step(t, cost);
            if (!more) error = std::move(more.error());
            if (!more || !*more) break;
        }
    } catch (const Panic& panic) {
        error = Error(panic.info.message.empty() ? "it failed" : panic.info.message).context("the GIF reader crashed");
    }
    if (error) logger()->warn("{} is cut short: {}", t.name, error->full());
    // Reached after a normal end, an error or a panic alike; otherwise the list would look as if
    // frames were still to come.
    if (auto list = t.list.lock()) {
        std::lock_guard lock(list->mutex);
        list->done = true;
    }
}

void set_done(GifFrameList& list) {
    std::lock_guard lock(list.mutex);
    list.done = true;
}

// Draws frame 0 before the thread starts, because the reader has already passed it and the
// thread's canvas must hold it. If that frame can't be decoded the open fails, whereas a later one
// is only logged.
Result<void> start_background(std::shared_ptr<GifVideo>& video, GifReader reader, const std::string& name) {
    GifCanvas canvas = GifCanvas::create(video->header.width, video->header.height);
    std::shared_ptr<const GifFrame> first;
    {
        std::lock_guard lock(video->list->mutex);
        first = video->list->frames.front().first;
    }
    auto pixels = GifCanvas::decode_frame(video->header, *first);
    if (!pixels) return std::unexpected(std::move(pixels.error()));
    canvas.blit_frame(*first, *pixels, false);
    ReaderThread t{name, std::move(reader), video->header, std::move(canvas), video->list,
                   checkpoint_plan(video->header.width, video->header.height)};
    spawn("gif reader", [t = std::move(t)]() mutable { gif_reader_thread(std::move(t)); }).detach();
    return {};
}

}  // namespace

// A 1920×1080 canvas takes 8,294,400 bytes, so 16 fit in the memory allowed, and the budget is
// 16,588,800, eight full screens of drawing. Small canvases stop at 64, and huge ones still get 2.
GifCheckpointPlan checkpoint_plan(std::uint16_t width, std::uint16_t height) {
    std::uint64_t pixels = std::uint64_t(width) * height;
    // Keeps the division below from dividing by zero.
    if (pixels == 0) pixels = 1;
    const std::uint64_t bytes = 4 * pixels;
    const std::uint64_t fit = bytes > kCheckpointMemory ? 0 : kCheckpointMemory / bytes;
    return {static_cast<std::size_t>(std::clamp<std::uint64_t>(fit, 2, 64)), 8 * pixels};
}

void add_checkpoint(std::vector<GifCheckpoint>& checkpoints, GifCheckpoint checkpoint, GifCheckpointPlan& plan) {
    checkpoints.push_back(std::move(checkpoint));
    if (checkpoints.size() <= plan.max_checkpoints) return;
    std::size_t kept = 0;
    // Moves the entries at odd positions forward in place, which keeps them in frame order. The
    // write position is always behind the read position, so no entry is overwritten before it is
    // read.
    for (std::size_t i = 1; i < checkpoints.size(); i += 2) checkpoints[kept++] = std::move(checkpoints[i]);
    checkpoints.resize(kept);
    // The entries kept lie about twice as far apart as before, so the later ones are spaced to
    // match.
    plan.budget *= 2;
}

Result<std::optional<std::pair<std::size_t, std::shared_ptr<const GifFrame>>>> read_next_frame(GifReader& reader,
                                                                                                 GifFrameList& list) {
    {
        std::lock_guard lock(list.mutex);
        if (list.frames.size() >= kMaxGifFrames) return fail("it has more than {} frames", kMaxGifFrames);
    }
    // Runs without the lock, so reading a slow file doesn't hold up others using the list.
    auto next = reader.decoder.next_frame();
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next) return std::nullopt;
    auto frame = std::make_shared<const GifFrame>(std::move(**next));
    std::lock_guard lock(list.mutex);
    list.frames.emplace_back(frame, reader.next_start);
    // Delays are in hundredths of a second, with at least 0.02 s a frame. Delays of 10, 0 and 5
    // give starts of 0, 0.10 and 0.12 and a duration of 0.17.
    reader.next_start += std::max(frame->delay / 100.0, 0.02);
    list.duration = reader.next_start;
    return std::pair(list.frames.size() - 1, std::move(frame));
}

Result<std::shared_ptr<GifVideo>> open_gif_stream(GifInput input, const std::string& name, GifLoad load) {
    auto decoder = GifFrameReader::open(std::move(input));
    if (!decoder) return fail(std::move(decoder.error()).context("not a readable GIF"));
    auto video = std::make_shared<GifVideo>();
    video->header = {decoder->global_palette(), decoder->width(), decoder->height()};
    const std::uint64_t pixels = std::uint64_t(video->header.width) * video->header.height;
    // Checked before any canvas is made, as its size comes straight from the file.
    if (pixels == 0 || pixels > kMaxScreenPixels)
        return fail("can't show a {}×{} GIF", video->header.width, video->header.height);
    video->list = std::make_shared<GifFrameList>();
    GifReader reader{std::move(*decoder)};

    auto first = read_next_frame(reader, *video->list);
    if (!first) return std::unexpected(std::move(first.error()));
    if (!*first) return fail("the GIF has no frames");

    switch (load) {
        case GifLoad::FirstFrame: break;
        case GifLoad::Whole:
            for (;;) {
                auto next = read_next_frame(reader, *video->list);
                // An error after the first frame isn't fatal: the frames read so far are kept and
                // the open succeeds.
                if (!next) logger()->warn("{} is cut short: {}", name, next.error().full());
                if (!next || !*next) break;
            }
            break;
        case GifLoad::Background:
            // Returns without set_done, since the thread is still appending and marks the list
            // itself.
            if (auto started = start_background(video, std::move(reader), name); !started)
                return std::unexpected(std::move(started.error()));
            return video;
    }
    set_done(*video->list);
    return video;
}

Result<std::shared_ptr<GifVideo>> open_gif_video(const std::filesystem::path& path, GifLoad load) {
    auto input = open_input(path);
    if (!input) return std::unexpected(std::move(input.error()));
    return open_gif_stream(std::move(*input), path.string(), load);
}

double gif_time_at(const GifVideo& gif, std::size_t i) {
    // The lock is needed even for a lookup, because an append on the reader thread may move the
    // vector's storage.
    std::lock_guard lock(gif.list->mutex);
    return i < gif.list->frames.size() ? gif.list->frames[i].second : 0.0;
}

}  // namespace kivo::player
