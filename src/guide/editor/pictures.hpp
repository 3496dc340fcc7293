#pragma once
// Step pictures for the guide editor's views: one decoder thread per open
// guide turns PNG bytes into a thumbnail (and, when asked, the full picture);
// the UI thread only makes textures of ready images. The thumbnails of the
// most recently shown steps stay (a guide of many thousand steps would
// otherwise keep one texture for each step ever scrolled past), full
// pictures for the eight most recently used.
//
// A full picture is held in several textures, each a band of its rows, and
// one band goes up a frame: making one texture of a 4K picture held the
// window for hundreds of milliseconds on a software renderer (its storage
// alone). Only while bands are left does the decoder ask for frames.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/channel.hpp"
#include "core/image.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"
#include "guide/shot.hpp"
#include "shell/textures.hpp"

namespace kivo::guide::editor {

inline constexpr std::size_t kFullPicturesKept = 8;
// Far more than the steps list shows at once, so that the rows in view and
// those just scrolled past keep theirs.
inline constexpr std::size_t kThumbnailsKept = 256;
inline constexpr std::uint32_t kThumbnailWidth = 360;
// What a frame sends of full pictures, and the most one band holds: an
// eighth of a 4K picture.
inline constexpr std::size_t kUploadBytesPerFrame = 4u << 20;
// Decoded full pictures waiting for their texture; older ones beyond this
// are dropped (a view that still shows one asks for it again).
inline constexpr std::size_t kPicturesArrivingKept = 3;

enum class Variant : std::uint8_t { Thumbnail = 0, Full = 1 };

struct DecodeRequest {
    ShotRef shot;
    Variant variant = Variant::Thumbnail;
};

struct DecodedPicture {
    std::uint64_t hash = 0;
    RgbaImage thumbnail;
    std::optional<RgbaImage> full;  // for a full request
    bool failed = false;            // the picture could not be decoded
};

struct ThumbnailSize {
    std::uint32_t width = 0, height = 0;
    bool operator==(const ThumbnailSize&) const = default;
};
// A full picture's texture: its rows from `top`, `rows` of them.
struct PictureBand {
    shell::TextureHandle texture;
    std::uint32_t top = 0, rows = 0;
};
// A full picture as its bands, top to bottom.
struct StepPicture {
    std::uint32_t width = 0, height = 0;
    std::vector<PictureBand> bands;
};

// At most 360 wide, the height in proportion and at least 1.
ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height);

// The decoder thread's answer to one request.
DecodedPicture decode_request(const DecodeRequest& request);

// Turns one request into its answer on the decoder thread.
using DecodeFn = std::function<DecodedPicture(const DecodeRequest&)>;

class PictureDecoder {
public:
    explicit PictureDecoder(Waker waker, DecodeFn decode = decode_request);
    // Stops, then waits only for the picture being decoded.
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;

    // The shot's thumbnail texture, or none while it is on its way; marked as
    // the most recently used.
    std::optional<shell::TextureHandle> thumbnail(const ShotRef& shot);
    // Asks for the shot's full picture (and thumbnail) unless it is here or coming.
    void request_picture(const ShotRef& shot);
    // The full picture's texture, marked as the most recently used; while it
    // is on its way, its texture goes up before the others'.
    const StepPicture* picture(std::uint64_t hash);
    // Takes the results that arrived, never waiting: makes every thumbnail's
    // texture and sends up to kUploadBytesPerFrame of full pictures, asking
    // for the next frame while some are left.
    void drain(shell::Textures& textures);
    // Drops every queued request and takes no more results; the picture being
    // decoded is finished by the thread. Never waits.
    void stop();
    // Results that arrived for the views: decoding that failed stays failed.
    bool failed(std::uint64_t hash) const { return failed_.contains(hash); }

    bool pending(std::uint64_t hash, Variant variant) const { return pending_.contains({hash, variant}); }
    std::size_t picture_count() const { return pictures_.size(); }
    std::size_t thumbnail_count() const { return thumbnails_.size(); }
    // Full pictures decoded whose bands are not all up yet.
    std::size_t arriving_count() const { return arriving_.size(); }

private:
    // A decoded full picture and the bands of it already up.
    struct Arriving {
        std::uint64_t hash = 0;
        RgbaImage image;
        StepPicture picture;
        std::uint32_t rows_sent = 0;
    };

    void send(const ShotRef& shot, Variant variant);
    void keep_picture(std::uint64_t hash, StepPicture picture);
    // The least recently used thumbnails go beyond kThumbnailsKept.
    void trim_thumbnails();
    void take(shell::Textures& textures, DecodedPicture result);
    // Makes the next band of the first arriving picture (the one shown, when
    // it is among them) within `budget` bytes, at least one row; returns the bytes sent.
    std::size_t send_band(shell::Textures& textures, std::size_t budget);

    Waker waker_;
    Sender<DecodeRequest> requests_;
    Receiver<DecodedPicture> results_;
    std::deque<Arriving> arriving_;
    std::optional<std::uint64_t> shown_;  // the picture last asked for that was not here
    JoinHandle<void> thread_;
    std::set<std::pair<std::uint64_t, Variant>> pending_;
    std::unordered_set<std::uint64_t> failed_;
    struct Thumbnail {
        shell::TextureHandle texture;
        std::uint64_t used = 0;  // `uses_` when last asked for
    };
    std::unordered_map<std::uint64_t, Thumbnail> thumbnails_;
    std::uint64_t uses_ = 0;
    std::unordered_map<std::uint64_t, StepPicture> pictures_;
    std::deque<std::uint64_t> picture_order_;  // least recently used first
};

}  // namespace kivo::guide::editor
