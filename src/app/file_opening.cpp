/*
 * Decodes queued files one at a time, each on a worker of its own. While nothing runs the queue is
 * empty too: add() and take() both start the next file at once, and join() clears both.
 */
#include "app/file_opening.hpp"

namespace kivo::app {

void FileOpening::add(FileToOpen file, const ReadPictureFile& read, const Waker& wake) {
    waiting_.push_back(std::move(file));
    if (!running_) start_next(read, wake);
}

std::optional<OpenedFile> FileOpening::take(const ReadPictureFile& read, const Waker& wake) {
    if (!running_) return std::nullopt;
    auto decoded = running_->decoded.try_recv();
    // Any error but Empty means the worker ended without a word; the join below then gives the
    // failure.
    if (!decoded && decoded.error() == TryRecvError::Empty) return std::nullopt;
    Running done = std::move(*running_);
    // Emptied first, because start_next() fills it again.
    running_.reset();
    auto joined = done.worker.join();
    OpenedFile opened{std::move(done.file), joined ? std::move(*joined) : fail(std::move(joined.error()))};
    start_next(read, wake);
    return opened;
}

void FileOpening::join() {
    if (running_) (void)running_->worker.join();
    running_.reset();
    waiting_.clear();
}

void FileOpening::start_next(const ReadPictureFile& read, const Waker& wake) {
    if (waiting_.empty()) return;
    FileToOpen file = std::move(waiting_.front());
    waiting_.pop_front();
    auto [sender, receiver] = channel<bool>();
    // The path is copied, since the file itself moves into running_ below.
    auto worker = spawn("file opening", [read, path = file.path, wake, sender = std::move(sender)] {
        auto picture = read(path);
        sender.send(true);
        wake.wake();
        return picture;
    });
    running_ = Running{std::move(file), std::move(receiver), std::move(worker)};
}

}  // namespace kivo::app
