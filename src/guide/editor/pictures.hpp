#pragma once
// Step pictures for the guide editor's views: one decoder thread per open
// guide turns PNG bytes into a thumbnail (and, when asked, the full picture);
// the UI thread only makes textures of ready images. Thumbnails stay while
// the guide is open, full pictures for the eight most recently used.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/channel.hpp"
#include "core/image.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"
#include "guide/shot.hpp"
#include "shell/textures.hpp"

namespace kivo::guide::editor {

inline constexpr std::size_t kFullPicturesKept = 8;
inline constexpr std::uint32_t kThumbnailWidth = 360;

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

    // The shot's thumbnail texture, or none while it is on its way.
    std::optional<shell::TextureHandle> thumbnail(const ShotRef& shot);
    // Asks for the shot's full picture (and thumbnail) unless it is here or coming.
    void request_picture(const ShotRef& shot);
    // The full picture's texture, marked as the most recently used.
    std::optional<shell::TextureHandle> picture(std::uint64_t hash);
    // Makes textures of every result that arrived; never waits.
    void drain(shell::Textures& textures);
    // Drops every queued request and takes no more results; the picture being
    // decoded is finished by the thread. Never waits.
    void stop();
    // Results that arrived for the views: decoding that failed stays failed.
    bool failed(std::uint64_t hash) const { return failed_.contains(hash); }

    bool pending(std::uint64_t hash, Variant variant) const { return pending_.contains({hash, variant}); }
    std::size_t picture_count() const { return pictures_.size(); }
    std::size_t thumbnail_count() const { return thumbnails_.size(); }

private:
    void send(const ShotRef& shot, Variant variant);
    void keep_picture(std::uint64_t hash, shell::TextureHandle texture);

    Sender<DecodeRequest> requests_;
    Receiver<DecodedPicture> results_;
    JoinHandle<void> thread_;
    std::set<std::pair<std::uint64_t, Variant>> pending_;
    std::unordered_set<std::uint64_t> failed_;
    std::unordered_map<std::uint64_t, shell::TextureHandle> thumbnails_;
    std::unordered_map<std::uint64_t, shell::TextureHandle> pictures_;
    std::deque<std::uint64_t> picture_order_;  // least recently used first
};

}  // namespace kivo::guide::editor
