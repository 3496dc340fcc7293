/*
 * Takes grabbed pictures one at a time, shrinks and encodes each without holding a lock, then
 * locks the step list just to attach the result. Steps are matched by id at that moment, so an id
 * no longer in the list is simply passed over.
 */
#include "guide/recorder/shot_encoder.hpp"

#include <algorithm>
#include <mutex>

#include "capture/points.hpp"
#include "core/log.hpp"
#include "guide/shot.hpp"
#include "resize/resize.hpp"

namespace kivo::guide {

std::optional<std::uint32_t> largest_side(GuideQuality quality) {
    switch (quality) {
        case GuideQuality::Small: return 1440;
        case GuideQuality::Balanced: return 1920;
        case GuideQuality::Sharp: return 2560;
        case GuideQuality::Lossless: return std::nullopt;
    }
    return std::nullopt;
}

PictureSize encoded_size(std::uint32_t width, std::uint32_t height, std::optional<std::uint32_t> side) {
    const std::uint32_t larger = std::max(width, height);
    // Leaving early here means the scale below is less than 1, and a picture with no pixels never
    // reaches the division.
    if (!side || *side >= larger) return {width, height};
    const float scale = float(*side) / float(larger);
    // 3840×2160 with side 1920 gives scale 0.5 and 1920×1080. A 4000×1 strip with side 1440 would
    // round its height of 0.36 to 0, so each side is held at 1 or more.
    const auto shrink = [scale](std::uint32_t n) { return std::max(1u, capture::round_to_u32(float(n) * scale)); };
    return {shrink(width), shrink(height)};
}

void encode_shot_job(ShotJob job, std::optional<std::uint32_t> side, StepList& steps) {
    const PictureSize size = encoded_size(job.picture.width, job.picture.height, side);
    if (size.width != job.picture.width || size.height != job.picture.height)
        job.picture = resize::resize_frame(job.picture, size.width, size.height);
    Result<ShotRef> shot = Shot::encode(job.picture);
    // The raw pixels are dropped as soon as the PNG exists, before any wait for the lock.
    job.picture = {};
    if (!shot) {
        log::target("kivo::guide::recorder")->warn("guide screenshot: {}", shot.error().full());
        return;
    }
    std::lock_guard lock(steps.mutex);
    // The scan goes through the whole list because a job may name several steps; they then share
    // one encoded picture.
    for (RecordedStep& step : steps.steps)
        if (std::ranges::find(job.ids, step.id) != job.ids.end()) step.shot = *shot;
}

void guide_shot_encoder_thread(Receiver<ShotJob> jobs, std::optional<std::uint32_t> side, SharedSteps steps) {
    while (auto job = jobs.recv()) encode_shot_job(std::move(*job), side, *steps);
}

}  // namespace kivo::guide
