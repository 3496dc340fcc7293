#pragma once
// A file manager's side of a drag and drop (XDND) over another client's
// window: a window of its own holding the XdndSelection, the Enter with the
// types it offers, a Position every so often from a thread while the pointer
// "moves", and the Leave, or its death. Nothing is ever dropped.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

namespace kivo::e2e {

class XdndSource {
public:
    XdndSource(const std::string& display, unsigned long target);
    ~XdndSource();
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    // With more than three types the list goes on the source's XdndTypeList.
    void enter(const std::vector<std::string>& types);
    // A Position at (x, y) on the screen now and then every `every`, until stop_positions().
    void start_positions(int x, int y, std::chrono::milliseconds every);
    // No more positions, as from a pointer held still.
    void stop_positions();
    void leave();
    // The source dies without a word: its window, and the selection with it, go.
    void vanish();
    // The source gives up the XdndSelection without a word but keeps its window.
    void disown();

private:
    void send(const char* message, long l1, long l2, long l3, long l4);

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long target_ = 0;
    std::mutex mutex_;  // the display, between the caller and the positions thread
    std::jthread positions_;
};

}  // namespace kivo::e2e
