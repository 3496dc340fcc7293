// The settings file is written on the writer's own thread: handing settings
// over never waits for the disk, the newest settings always reach the file,
// and flush() waits for them.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "config/settings_writer.hpp"
#include "core/channel.hpp"

namespace kivo::config {
namespace {

using namespace std::chrono_literals;

Settings with_tool(std::string tool) {
    Settings s;
    s.editor_tool = std::move(tool);
    return s;
}

// The writer's write: notes the settings and its thread, says it started,
// and waits at the gate until the test lets it through (or, so that a test
// fails instead of hanging, for a few seconds at most).
class HeldWrites {
public:
    HeldWrites() {
        auto [go, wait] = channel<int>();
        go_ = std::move(go);
        wait_ = std::move(wait);
        auto [started, heard] = channel<int>();
        started_ = std::move(started);
        heard_ = std::move(heard);
    }
    SettingsWriter::Write write() {
        return [this](const Settings& settings) {
            {
                std::lock_guard lock(mutex_);
                written_.push_back(settings.editor_tool.value_or(""));
                threads_.push_back(std::this_thread::get_id());
            }
            started_.send(1);
            (void)wait_.recv_timeout(120s);
        };
    }
    bool started() { return heard_.recv_timeout(60s).has_value(); }
    void let_through(int count = 1) {
        for (int i = 0; i < count; ++i) go_.send(1);
    }
    std::vector<std::string> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    Sender<int> go_, started_;
    Receiver<int> wait_, heard_;
    std::mutex mutex_;
    std::vector<std::string> written_;
    std::vector<std::thread::id> threads_;
};

TEST(SettingsWriterTest, ASaveReturnsWhileItsWriteWaitsOnTheWritersThread) {
    HeldWrites writes;
    SettingsWriter writer(writes.write());
    writer.save(with_tool("Blur"));  // returns with its write still held at the gate
    ASSERT_TRUE(writes.started());
    ASSERT_EQ(writes.threads().size(), 1u);
    EXPECT_NE(writes.threads()[0], std::this_thread::get_id());
    writes.let_through();
    writer.flush();
    EXPECT_EQ(writes.written(), std::vector<std::string>{"Blur"});
}

// Whether the writer is flushed or ends (the process quitting), the settings
// handed over last are written, and those between are skipped.
TEST(SettingsWriterTest, SavesHandedOverDuringAWriteEndWithTheNewest) {
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "the writer ends" : "the writer is flushed");
        HeldWrites writes;
        auto writer = std::make_unique<SettingsWriter>(writes.write());
        writer->save(with_tool("Pen"));
        ASSERT_TRUE(writes.started());
        // Handed over while "Pen" is being written: only the newest is still worth writing.
        writer->save(with_tool("Arrow"));
        writer->save(with_tool("Text"));
        writes.let_through(2);
        if (ends) writer.reset();
        else writer->flush();
        EXPECT_EQ(writes.written(), (std::vector<std::string>{"Pen", "Text"}));
    }
}

TEST(SettingsWriterTest, FlushWaitsForTheLastSettingsHandedOver) {
    HeldWrites writes;
    writes.let_through(3);  // the writes pass the gate at once
    SettingsWriter writer(writes.write());
    for (const char* tool : {"Pen", "Arrow", "Step"}) writer.save(with_tool(tool));
    writer.flush();
    ASSERT_FALSE(writes.written().empty());
    EXPECT_EQ(writes.written().back(), "Step");
    const std::size_t count = writes.written().size();
    writer.flush();  // nothing waits: returns at once, writes nothing more
    EXPECT_EQ(writes.written().size(), count);
}

}  // namespace
}  // namespace kivo::config
