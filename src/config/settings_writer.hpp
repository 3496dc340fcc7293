#pragma once
// Writes the settings file on a thread of its own: a write ends with an
// fsync, which can hold a frame for as long as the disk likes, so the UI
// thread only hands the settings over. Only the newest settings matter: a
// save asked for while another waits replaces it, and the file always ends
// up with the last settings handed over.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "config/settings.hpp"
#include "core/thread.hpp"

namespace kivo::config {

class SettingsWriter {
public:
    using Write = std::function<void(const Settings&)>;

    // `write` runs on the writer's thread, one call at a time.
    explicit SettingsWriter(Write write = [](const Settings& settings) { settings.save(); });
    // Writes what still waits, then ends the thread.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // Hands a copy over and returns at once.
    void save(const Settings& settings);
    // Waits until the last settings handed over are written (before the
    // process ends without running destructors).
    void flush();

private:
    void run();

    Write write_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Settings> waiting_;
    bool writing_ = false;
    bool stopping_ = false;
    JoinHandle<void> thread_;
};

}  // namespace kivo::config
