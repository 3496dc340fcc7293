#pragma once
// The recording's encoder thread: shrinks each grabbed picture to the guide's
// quality, encodes it and attaches it to its steps. The expensive work of a
// recording happens here, so the recorder never waits on it.

#include <cstdint>
#include <optional>

#include "core/channel.hpp"
#include "core/image.hpp"
#include "guide/guide_style.hpp"
#include "guide/recorder/step_list.hpp"

namespace kivo::guide {

// The largest picture side a quality keeps; none keeps every picture whole.
std::optional<std::uint32_t> largest_side(GuideQuality quality);

// The size a picture of `width` x `height` is encoded at: shrunk, never
// enlarged, so that its larger side is at most `side`.
PictureSize encoded_size(std::uint32_t width, std::uint32_t height, std::optional<std::uint32_t> side);

// One job: the picture shrunk and encoded, then given to every step it names,
// replacing an earlier picture. A failure is logged and changes nothing.
void encode_shot_job(ShotJob job, std::optional<std::uint32_t> side, StepList& steps);

// Runs until the recorder has dropped its sender and every job is done.
void guide_shot_encoder_thread(Receiver<ShotJob> jobs, std::optional<std::uint32_t> side, SharedSteps steps);

}  // namespace kivo::guide
