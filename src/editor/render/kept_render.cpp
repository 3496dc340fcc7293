#include "editor/render/kept_render.hpp"

#include <cstddef>
#include <mutex>
#include <utility>

#include "editor/render/render_picture.hpp"

namespace kivo::editor::render {
namespace {

// One picture's storage is enough: renders to be encoded come one at a time
// from the user's actions. An 8K picture with its shadow still fits.
constexpr std::size_t kMaxKeptBytes = std::size_t(160) << 20;

struct KeptStorage {
    std::mutex mutex;
    RgbaImage image;
};

KeptStorage& kept_storage() {
    static KeptStorage storage;
    return storage;
}

}  // namespace

KeptRender::KeptRender(const RgbaImage& picture, std::span<const model::Annotation> annotations,
                       const model::Effects& effects) {
    {
        KeptStorage& kept = kept_storage();
        std::lock_guard lock(kept.mutex);
        image_ = std::move(kept.image);
        kept.image = RgbaImage{};
    }
    render_picture(picture, annotations, effects, image_);
}

KeptRender::~KeptRender() {
    if (image_.pixels.capacity() > kMaxKeptBytes) return;
    KeptStorage& kept = kept_storage();
    std::lock_guard lock(kept.mutex);
    if (image_.pixels.capacity() > kept.image.pixels.capacity()) kept.image = std::move(image_);
}

}  // namespace kivo::editor::render
