/*
 * Runs one clipboard read at a time on a worker, each with a stop object of its own, and hands the
 * outcome to the callback there.
 */
#include "platform/text_paste_reader.hpp"

#include <utility>

#include "core/log.hpp"
#include "platform/clipboard.hpp"
#include "platform/selection_transfer.hpp"

namespace kivo::platform {

TextPasteReader::~TextPasteReader() { end_read(); }

// The stop comes before the join, which would otherwise last as long as the read.
void TextPasteReader::end_read() {
    if (stop_) stop_->stop();
    if (worker_.joinable()) (void)worker_.join();
}

void TextPasteReader::read(Arrived arrived) {
    end_read();
    stop_ = std::make_shared<TransferStop>();
    worker_ = spawn("clipboard text", [stop = stop_, arrived = std::move(arrived)] {
        auto text = clipboard_text(stop.get());
        if (!text) log::target("kivo::platform")->warn("pasting nothing: {}", text.error().full());
        arrived(text ? std::move(*text) : std::nullopt);
    });
}

}  // namespace kivo::platform
