#pragma once
// Collects what one logging target writes while it is alive, at whatever level
// the target is set to.

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include <spdlog/sinks/ostream_sink.h>

#include "core/log.hpp"

namespace kivo::test_support {

class LogCapture {
public:
    explicit LogCapture(std::string_view target)
        : logger_(log::target(target)), sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) {
        sink_->set_pattern("%l %n: %v");
        logger_->sinks().push_back(sink_);
    }
    ~LogCapture() { std::erase(logger_->sinks(), sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Lines as "{level} {target}: {text}\n".
    std::string text() {
        sink_->flush();
        std::lock_guard lock(mutex_);
        return stream_.str();
    }
    void clear() {
        sink_->flush();
        std::lock_guard lock(mutex_);
        stream_.str("");
    }

private:
    std::mutex mutex_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace kivo::test_support
