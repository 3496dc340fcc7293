/*
 * Connects the editor's clipboard interface to the desktop's clipboard and hashes pictures for
 * recognising a copy.
 */
#include "editor/clipboard.hpp"

#include "core/siphash.hpp"
#include "platform/clipboard.hpp"
#include "platform/clipboard_watch.hpp"

namespace kivo::editor {

namespace {

class SystemClipboard final : public Clipboard {
public:
    Result<void> put_image(const RgbaImage& picture) override { return platform::copy_image(picture); }
    ClipboardChanged watch() override {
        // Shared because std::function needs a copyable callable: copies of the returned check use
        // one watch, which lives as long as the last of them.
        auto watch = std::make_shared<platform::ClipboardWatch>();
        return [watch] { return watch->changed(); };
    }
};

}  // namespace

std::shared_ptr<Clipboard> system_clipboard() {
    static const auto shared = std::make_shared<SystemClipboard>();
    return shared;
}

std::uint64_t picture_fingerprint(const RgbaImage& picture) {
    SipHash13 hash;
    hash.update_u32_le(picture.width);
    hash.update_u32_le(picture.height);
    hash.update_u64_le(picture.pixels.size());
    hash.update(std::as_bytes(std::span(picture.pixels)));
    return hash.finish();
}

}  // namespace kivo::editor
