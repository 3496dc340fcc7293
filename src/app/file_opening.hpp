#pragma once
// Picture files handed to the program (by a second launch, or chosen in the
// Open dialog) are read and decoded on the worker "file opening", one at a
// time in the order they came, so that no frame waits for the decoder; each
// picture is imported in a frame after it arrives.

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/channel.hpp"
#include "core/image.hpp"
#include "core/thread.hpp"
#include "core/waker.hpp"

namespace kivo::app {

using ReadPictureFile = std::function<Result<RgbaImage>(const std::filesystem::path& path)>;

struct FileToOpen {
    std::filesystem::path path;
    // The notice's start when the file cannot be read: "Cannot open a.png".
    std::string refusal;
    // The open item is saved before the picture is imported, and a failure
    // of that save leaves the picture out.
    bool save_open_item_first = false;
};

struct OpenedFile {
    FileToOpen file;
    Result<RgbaImage> picture;
};

class FileOpening {
public:
    // Queues the file; its decoding starts at once when nothing else decodes.
    void add(FileToOpen file, const ReadPictureFile& read, const Waker& wake);
    // The first file of the queue once decoded (none while it decodes or
    // when nothing is queued); the next one starts decoding.
    std::optional<OpenedFile> take(const ReadPictureFile& read, const Waker& wake);
    bool empty() const { return !running_ && waiting_.empty(); }
    // Waits for the file being decoded and drops the rest.
    void join();

private:
    void start_next(const ReadPictureFile& read, const Waker& wake);

    struct Running {
        FileToOpen file;
        Receiver<bool> decoded;  // said once the worker has its result
        JoinHandle<Result<RgbaImage>> worker;
    };
    std::optional<Running> running_;
    std::deque<FileToOpen> waiting_;
};

}  // namespace kivo::app
