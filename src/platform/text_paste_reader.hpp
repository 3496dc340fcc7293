#pragma once
// The clipboard's text for a paste into a text field, read on a worker of its
// own: the clipboard's owner is another program that may answer late or
// never, and the UI thread that asks for the text never waits on it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/thread.hpp"

namespace kivo::platform {

class TransferStop;

class TextPasteReader {
public:
    // What a read gives, once, from the worker: the text, none when the
    // clipboard offers none or it could not be read (or the read was cut short).
    using Arrived = std::function<void(std::optional<std::string>)>;

    TextPasteReader() = default;
    ~TextPasteReader();  // a read still waiting is cut short, its worker joined
    TextPasteReader(const TextPasteReader&) = delete;
    TextPasteReader& operator=(const TextPasteReader&) = delete;

    // Starts a read; one still under way is cut short first.
    void read(Arrived arrived);

private:
    void end_read();

    std::shared_ptr<TransferStop> stop_;
    JoinHandle<void> worker_;
};

}  // namespace kivo::platform
