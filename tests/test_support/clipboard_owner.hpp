#pragma once
// Another program owning the clipboard (or another selection), as a test
// scripts it: one that sends its content whole, or in pieces that trickle,
// stop half-way or pass what it announced, or one that never answers (and
// may keep touching the asking window meanwhile). It offers its targets (TARGETS is always answered),
// refuses the others, and runs on a thread and connection of its own until
// it goes.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace kivo::test_support {

struct OwnerScript {
    enum class Answer { Whole, InPieces, Never };
    // The selection owned: the clipboard, or another (a clipboard manager's).
    std::string selection = "CLIPBOARD";
    std::vector<std::string> targets = {"image/png"};
    Answer answer = Answer::Whole;
    // Whole: the property's bytes. InPieces: cut into pieces of `piece` bytes.
    std::string content;
    // InPieces: the size announced at the start.
    std::size_t announced = 0;
    std::size_t piece = 1000;
    // InPieces: the wait before each piece once the last was taken.
    std::chrono::milliseconds pace{0};
    // InPieces: `content` sent again and again, never the end.
    bool endless = false;
    // InPieces: pieces sent before the owner falls silent without the end.
    std::size_t silent_after = std::numeric_limits<std::size_t>::max();
    // InPieces and Never: instead of the next piece or the answer, another
    // property of the asking window changed every few milliseconds.
    bool touch_instead = false;
    // How long it keeps touching before it falls silent.
    std::chrono::milliseconds touch_for = std::chrono::seconds(20);
};

class ClipboardOwner {
public:
    // Returns once it owns the clipboard of `display` (false owns() when it could not).
    ClipboardOwner(std::string display, OwnerScript script);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool owns() const { return owns_; }
    // Requests for an offered target (TARGETS left out) seen so far.
    std::size_t requests() const { return requests_; }
    // Pieces of a content in pieces sent so far (the empty last one too).
    std::size_t pieces() const { return pieces_; }
    // Whether the last asker of an offered target still waits for its answer
    // (Never): asked, and its window still there.
    bool waiting() const { return waiting_; }

private:
    void serve(std::string display);

    OwnerScript script_;
    std::atomic<bool> ready_{false}, owns_{false}, quit_{false}, waiting_{false};
    std::atomic<std::size_t> requests_{0}, pieces_{0};
    std::thread thread_;
};

}  // namespace kivo::test_support
