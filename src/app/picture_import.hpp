#pragma once
// Pictures pasted or dropped as a list of files (or the clipboard's own
// picture), read and decoded on the thread "picture import" one at a time so
// that the window keeps painting. The whole list is held to one budget from
// the files' headers before anything is decoded; the UI keeps what arrives
// and adds it only once the list is complete, so a refusal adds nothing.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/channel.hpp"
#include "core/image.hpp"
#include "core/image_codecs.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"

namespace kivo::app {

// Where the worker reaches the pictures; the real ones are the desktop's
// clipboard and the picture decoders, tests put fakes in place.
struct ImportSources {
    std::function<std::vector<std::filesystem::path>()> clipboard_files;
    // The clipboard's own picture when it offers no file: none without one.
    std::function<Result<std::optional<RgbaImage>>()> clipboard_bitmap;
    std::function<Result<RgbaImage>(const PictureFile&, DecodeBudget&)> decode;

    static ImportSources real();
};

namespace import_message {
// The budget holds; this many pictures follow.
struct Started {
    std::size_t total = 0;
};
struct Decoded {
    RgbaImage picture;
};
// Nothing of the list is to be added; `text` says why.
struct Refused {
    std::string text;
};
// Every picture was handed over.
struct Finished {};
}  // namespace import_message

using ImportMessage =
    std::variant<import_message::Started, import_message::Decoded, import_message::Refused, import_message::Finished>;

struct ImportJob {
    // The files pasted or dropped; none: the clipboard's files, else its picture.
    std::optional<std::vector<std::filesystem::path>> files;
    ImportSources sources;
    std::uint64_t budget = kMaxPastedBytes;
    Sender<ImportMessage> messages;
    Waker waker;
    // Set when the pictures are no longer wanted: the worker stops after the
    // picture it is decoding.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// The worker's body: checks the list against the budget, then sends each
// picture as it is decoded, then Finished (or Refused, and nothing more);
// every message wakes the UI.
void import_pictures(ImportJob job);

// What the pictures are for.
enum class ImportTarget { Library, Editor };

// A running import as the UI thread holds it.
struct PictureImport {
    ImportTarget target = ImportTarget::Library;
    // The picture pasted into (Editor only): a different open picture cancels.
    std::filesystem::path editor_path;
    // "Cannot paste" or "Cannot open", before a refusal's reason.
    std::string refusal_prefix;
    // The notice when the list held no picture.
    std::string empty_notice;
    Receiver<ImportMessage> messages;
    std::shared_ptr<std::atomic<bool>> cancel;
    JoinHandle<void> worker;
    std::size_t total = 0;
    std::vector<RgbaImage> pictures;  // decoded so far
};

// Starts `import_pictures` on its thread; the job's channel and cancel flag
// are made here.
PictureImport start_picture_import(ImportTarget target, std::optional<std::vector<std::filesystem::path>> files,
                                   ImportSources sources, Waker waker);

// The notice while `import` runs: "Importing 3 of 10…", or "Importing the
// picture…" for one alone.
std::string import_progress_notice(const PictureImport& import);

}  // namespace kivo::app
