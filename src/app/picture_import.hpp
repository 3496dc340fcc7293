#pragma once
// Pictures pasted or dropped as a list of files (or the clipboard's own
// picture), read and decoded on the thread "picture import" one at a time so
// that the window keeps painting. The whole list is held to one budget from
// the files' headers before anything is decoded. Pictures are added only once
// the whole list is decoded, so a refusal adds nothing; those for the library
// are stored by the worker too, so no frame waits for their encoding.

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
#include "platform/selection_transfer.hpp"

namespace kivo::app {

// Where the worker reaches the pictures; the real ones are the desktop's
// clipboard and the picture decoders, tests put fakes in place. A clipboard
// read returns at once, with nothing, once `stop` is stopped, however its
// owner behaves.
struct ImportSources {
    std::function<std::vector<std::filesystem::path>(const platform::TransferStop& stop)> clipboard_files;
    // The clipboard's own picture when it offers no file: none without one.
    // `received` hears the bytes so far of a picture that arrives in pieces.
    std::function<Result<std::optional<RgbaImage>>(const std::function<void(std::size_t)>& received,
                                                   const platform::TransferStop& stop)>
        clipboard_bitmap;
    std::function<Result<RgbaImage>(const PictureFile&, DecodeBudget&)> decode;

    static ImportSources real();
};

// Where pictures imported into the library are stored.
struct LibraryDestination {
    std::filesystem::path folder;
    std::string extension;
};

// A picture stored in the library by the worker.
struct StoredPicture {
    std::filesystem::path path;
    RgbaImage picture;
};

namespace import_message {
// The budget holds; this many pictures follow.
struct Started {
    std::size_t total = 0;
};
// One more picture is decoded.
struct Decoded {};
// The clipboard's picture, arriving in pieces, has come this far.
struct Receiving {
    std::size_t bytes = 0;
};
// Nothing of the list is to be added; `text` says why.
struct Refused {
    std::string text;
};
// Every picture is decoded, and stored when they go to the library.
struct Finished {
    // Not stored: every picture, in order.
    std::vector<RgbaImage> pictures;
    // Stored: how many, the last one (to open), the first failure.
    std::size_t stored = 0;
    std::optional<StoredPicture> last;
    std::optional<std::string> failure;
    // Not stored, read from the clipboard, one picture: its fingerprint, by
    // which a mark copied in the editor knows its own picture coming back.
    std::optional<std::uint64_t> fingerprint;
};
}  // namespace import_message

using ImportMessage =
    std::variant<import_message::Started, import_message::Decoded, import_message::Receiving, import_message::Refused,
                 import_message::Finished>;

struct ImportJob {
    // The files pasted or dropped; none: the clipboard's files, else its picture.
    std::optional<std::vector<std::filesystem::path>> files;
    ImportSources sources;
    // Set: the pictures are stored there as new captures once all are decoded.
    std::optional<LibraryDestination> store_in;
    std::uint64_t budget = kMaxPastedBytes;
    Sender<ImportMessage> messages;
    Waker waker;
    // Set when the pictures are no longer wanted: the worker stops after the
    // picture it is decoding or storing.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // Stopped when the clipboard's owner is no longer waited for: its
    // transfer ends at once and the worker ends without a word.
    std::shared_ptr<platform::TransferStop> stop = std::make_shared<platform::TransferStop>();
};

// The worker's body: checks the list against the budget, decodes the
// pictures one by one (a Decoded for each), stores them when asked, then
// sends Finished (or Refused, and nothing more); every message wakes the UI.
void import_pictures(ImportJob job);

// What the pictures are for: the library, the open picture, or the picture
// of the open guide's step being marked up.
enum class ImportTarget { Library, Editor, GuidePicture };

// A running import as the UI thread holds it.
struct PictureImport {
    ImportTarget target = ImportTarget::Library;
    // The picture pasted into (Editor only): a different open picture cancels.
    std::filesystem::path editor_path;
    // The step picture's edit pasted into (GuidePicture only), known by the
    // picture it was opened on: once that edit has ended, the paste is cancelled.
    std::weak_ptr<const RgbaImage> guide_picture;
    // "Cannot paste" or "Cannot open", before a refusal's reason.
    std::string refusal_prefix;
    // The notice when the list held no picture.
    std::string empty_notice;
    // Ctrl+V in a picture: a mark copied there pastes as a mark while the
    // clipboard still holds its picture.
    bool copied_mark_first = false;
    Receiver<ImportMessage> messages;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<platform::TransferStop> stop;
    JoinHandle<void> worker;
    std::size_t total = 0;
    std::size_t decoded = 0;
};

// Starts `import_pictures` on its thread; the job's channel, cancel flag and
// stop are made here. Pictures for the library are stored in `store_in`.
PictureImport start_picture_import(ImportTarget target, std::optional<std::vector<std::filesystem::path>> files,
                                   std::optional<LibraryDestination> store_in, ImportSources sources, Waker waker);

// The notice while `import` runs: "Importing 3 of 10…", or "Importing the
// picture…" for one alone.
std::string import_progress_notice(const PictureImport& import);
// The notice while the clipboard's picture arrives: "Receiving the picture… 120 MB".
std::string receiving_notice(std::size_t bytes);

}  // namespace kivo::app
