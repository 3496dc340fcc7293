/*
 * Keeps one slot of waiting settings between the callers and a writer thread. Saving fills the
 * slot, the thread empties it and writes with the mutex released, and flushing waits until the
 * slot is empty and no write is running.
 */
#include "config/settings_writer.hpp"

namespace kivo::config {

SettingsWriter::SettingsWriter(Write write) : write_(std::move(write)) {
    thread_ = spawn("settings writer", [this] { run(); });
}

SettingsWriter::~SettingsWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    (void)thread_.join();
}

void SettingsWriter::save(const Settings& settings) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = settings;
    }
    changed_.notify_all();
}

void SettingsWriter::flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_ && !writing_; });
}

void SettingsWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return waiting_ || stopping_; });
        // Stopping still writes what waits: the last settings are never lost.
        if (!waiting_) return;
        const Settings settings = std::move(*waiting_);
        waiting_.reset();
        // Set before the lock is released, or flush could find the slot empty and return before
        // the write is done.
        writing_ = true;
        lock.unlock();
        write_(settings);
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

}  // namespace kivo::config
