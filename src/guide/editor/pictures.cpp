/*
 * Decodes step pictures on a thread of its own and turns the results into textures on the UI
 * thread. Requests go out through one channel and answers come back through another; `drain`
 * collects them each frame, makes thumbnails at once and queues full pictures in `arriving_`, from
 * where they go up in bands. A shot is known by its hash throughout, and `pending_` keeps one from
 * being asked for twice while its answer is on the way. Both texture stores are bounded and give
 * up what was used least recently, after which a view has to ask again.
 */
#include "guide/editor/pictures.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "resize/resize.hpp"

namespace kivo::guide::editor {

namespace {

void decoder_thread(Receiver<DecodeRequest> requests, Sender<DecodedPicture> results, Waker waker,
                    const DecodeFn& decode) {
    // Waits for the next request and ends once the sending side is gone.
    while (auto request = requests.recv()) {
        // Nobody takes results once the guide is closed: what is queued stays undecoded.
        if (!results.receiver_alive()) return;
        if (!results.send(decode(*request))) return;
        waker.wake();
    }
}

}  // namespace

// A 1920 by 1080 picture gives 360 by 203 (202.5 rounded up). One of 10000 by 5 would round to a
// height of 0 and gets 1, and a narrower picture than 360 keeps its own size.
ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t tw = std::min(width, kThumbnailWidth);
    const float th = std::round(static_cast<float>(tw) * static_cast<float>(height) /
                                static_cast<float>(std::max(width, 1u)));
    const auto clamped = static_cast<std::uint32_t>(std::clamp(th, 0.0f, 4294967295.0f));
    return {tw, std::max(clamped, 1u)};
}

DecodedPicture decode_request(const DecodeRequest& request) {
    DecodedPicture out;
    out.hash = request.shot->hash;
    auto picture = Shot::decode(request.shot->png);
    if (!picture) {
        out.failed = true;
        return out;
    }
    const ThumbnailSize size = thumbnail_size(picture->width, picture->height);
    // The thumbnail is made or copied before the full picture is moved out below; the other way
    // round it would read an emptied image.
    out.thumbnail = size == ThumbnailSize{picture->width, picture->height}
                        ? *picture
                        : resize::resize_frame(*picture, size.width, size.height);
    if (request.variant == Variant::Full) out.full = std::move(*picture);
    return out;
}

PictureDecoder::PictureDecoder(Waker waker, DecodeFn decode) : waker_(waker) {
    auto requests = channel<DecodeRequest>();
    auto results = channel<DecodedPicture>();
    requests_ = std::move(requests.sender);
    results_ = std::move(results.receiver);
    // The thread owns the far ends of both channels, so closing the near ends in `stop` is enough
    // to end it.
    thread_ = spawn("guide-pictures", [r = std::move(requests.receiver), s = std::move(results.sender),
                                       waker = std::move(waker), decode = std::move(decode)]() mutable {
        decoder_thread(std::move(r), std::move(s), std::move(waker), decode);
    });
}

PictureDecoder::~PictureDecoder() {
    stop();
    if (thread_.joinable()) (void)thread_.join();
}

void PictureDecoder::stop() {
    // The results end first, so the thread leaves the queue after its current picture.
    results_ = Receiver<DecodedPicture>();
    // Dropping the sender ends a `recv` that is waiting on an empty queue; without it the join in
    // the destructor would never return.
    requests_ = Sender<DecodeRequest>();
    arriving_.clear();
}

void PictureDecoder::send(const ShotRef& shot, Variant variant) {
    if (requests_.valid()) requests_.send(DecodeRequest{shot, variant});
}

std::optional<shell::TextureHandle> PictureDecoder::thumbnail(const ShotRef& shot) {
    if (auto it = thumbnails_.find(shot->hash); it != thumbnails_.end()) {
        it->second.used = ++uses_;
        return it->second.texture;
    }
    // An answer to a full request carries the thumbnail too, so a pending one of either kind will
    // do. A shot that failed is not asked for again.
    if (failed_.contains(shot->hash) || pending(shot->hash, Variant::Thumbnail) || pending(shot->hash, Variant::Full))
        return std::nullopt;
    pending_.insert({shot->hash, Variant::Thumbnail});
    send(shot, Variant::Thumbnail);
    return std::nullopt;
}

void PictureDecoder::request_picture(const ShotRef& shot) {
    if (pictures_.contains(shot->hash) || failed_.contains(shot->hash)) return;
    // A pending thumbnail doesn't count here, since its answer brings no full picture; the shot is
    // then decoded a second time.
    if (!pending_.insert({shot->hash, Variant::Full}).second) return;
    send(shot, Variant::Full);
}

const StepPicture* PictureDecoder::picture(std::uint64_t hash) {
    auto it = pictures_.find(hash);
    if (it == pictures_.end()) {
        // Remembered for `send_band`, which serves this picture first, and for `take`, which
        // doesn't drop it.
        shown_ = hash;
        return nullptr;
    }
    std::erase(picture_order_, hash);
    picture_order_.push_back(hash);
    return &it->second;
}

void PictureDecoder::keep_picture(std::uint64_t hash, StepPicture picture) {
    pictures_.insert_or_assign(hash, std::move(picture));
    std::erase(picture_order_, hash);
    picture_order_.push_back(hash);
    // `picture_order_` and `pictures_` hold the same hashes, so the front of the order names the
    // picture to let go.
    while (picture_order_.size() > kFullPicturesKept) {
        pictures_.erase(picture_order_.front());
        picture_order_.pop_front();
    }
}

void PictureDecoder::trim_thumbnails() {
    while (thumbnails_.size() > kThumbnailsKept)
        thumbnails_.erase(std::ranges::min_element(thumbnails_, {}, [](const auto& t) { return t.second.used; }));
}

void PictureDecoder::take(shell::Textures& textures, DecodedPicture result) {
    const std::uint64_t hash = result.hash;
    // Either kind of answer settles the thumbnail. The full entry stays pending until the last
    // band is up, the picture is dropped or decoding fails, so it isn't requested again while it
    // waits.
    pending_.erase({hash, Variant::Thumbnail});
    if (result.failed) {
        pending_.erase({hash, Variant::Full});
        failed_.insert(hash);
        return;
    }
    if (!thumbnails_.contains(hash)) {
        // The new entry takes the highest use count before the trimming, so it isn't the one
        // trimmed.
        thumbnails_.emplace(hash, Thumbnail{textures.load(fmt::format("guide-thumb-{:x}", hash), result.thumbnail),
                                            ++uses_});
        trim_thumbnails();
    }
    if (!result.full || pictures_.contains(hash) ||
        std::ranges::any_of(arriving_, [&](const Arriving& a) { return a.hash == hash; }))
        return;
    const std::uint32_t width = result.full->width, height = result.full->height;
    arriving_.push_back({hash, std::move(*result.full), {width, height, {}}, 0});
    if (arriving_.size() <= kPicturesArrivingKept) return;
    // Stepping quickly through a guide leaves pictures nobody looks at any more.
    const auto dropped = std::ranges::find_if(
        arriving_, [&](const Arriving& a) { return a.rows_sent == 0 && a.hash != shown_ && a.hash != hash; });
    if (dropped == arriving_.end()) return;
    // Without this a view that returns to the dropped picture could not ask for it again.
    pending_.erase({dropped->hash, Variant::Full});
    arriving_.erase(dropped);
}

// Needs at least one arriving picture: with none, `front` has nothing to refer to.
std::size_t PictureDecoder::send_band(shell::Textures& textures, std::size_t budget) {
    auto it = std::ranges::find_if(arriving_, [&](const Arriving& a) { return a.hash == shown_; });
    Arriving& a = it == arriving_.end() ? arriving_.front() : *it;
    const std::size_t row_bytes = std::size_t(a.image.width) * 4;
    const auto rows = std::uint32_t(std::clamp<std::size_t>(budget / row_bytes, 1, a.image.height - a.rows_sent));
    const PixelView band(a.image.pixels.data() + a.rows_sent * row_bytes, a.image.width, rows, row_bytes,
                         PixelOrder::Rgba);
    a.picture.bands.push_back(
        {textures.load(fmt::format("guide-shot-{:x}-{}", a.hash, a.rows_sent), band), a.rows_sent, rows});
    a.rows_sent += rows;
    if (a.rows_sent == a.image.height) {
        // Copied first, because `a` refers into `arriving_` and is gone once its entry is erased
        // below.
        const std::uint64_t hash = a.hash;
        keep_picture(hash, std::move(a.picture));
        pending_.erase({hash, Variant::Full});
        std::erase_if(arriving_, [&](const Arriving& b) { return b.hash == hash; });
    }
    return std::size_t(rows) * row_bytes;
}

void PictureDecoder::drain(shell::Textures& textures) {
    if (!results_.valid()) return;  // stopped
    while (auto result = results_.try_recv()) take(textures, std::move(*result));
    // A picture 3840 wide has rows of 15360 bytes, so the 4 MiB give a band of 273 rows, and the
    // 1024 bytes left still give one row more. That row exceeds what is left, and `min` brings the
    // budget to 0 instead of letting it wrap around.
    for (std::size_t budget = kUploadBytesPerFrame; budget > 0 && !arriving_.empty();)
        budget -= std::min(budget, send_band(textures, budget));
    // Idle once every picture is up: no frame is asked for without work for it.
    if (!arriving_.empty()) waker_.wake();
}

}  // namespace kivo::guide::editor
