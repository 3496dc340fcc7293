// Reading the clipboard from owners that misbehave: one deadline for a whole
// transfer, moved on only by the answer or piece the transfer waits for; a
// content past the limit refused before it is read; a transfer that stops
// half-way said to have stopped, at once when its owner goes away; a stop
// that cuts a waiting transfer short.

#include <algorithm>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clipboard.hpp"
#include "platform/clipboard_watch.hpp"
#include "platform/selection_transfer.hpp"
#include "platform/text_paste_reader.hpp"
#include "platform/x11_display.hpp"
#include "test_support/clipboard_owner.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;
using test_support::ClipboardOwner;
using test_support::OwnerScript;
using Answer = OwnerScript::Answer;

constexpr const char* kTarget = "image/png";

class SelectionTransferTest : public ::testing::Test {
protected:
    // The private server ends with its last client: a connection of the
    // suite keeps it between the owners of the cases.
    static void SetUpTestSuite() {
        display_ready = test_support::start_private_display() && (held = x11::open_display()) != nullptr;
    }
    static void TearDownTestSuite() {
        if (held) XCloseDisplay(held);
    }
    void SetUp() override { ASSERT_TRUE(display_ready) << "no X server for the clipboard"; }

    static std::string display() { return std::getenv("DISPLAY"); }
    static inline bool display_ready = false;
    static inline Display* held = nullptr;
};

std::string content_of(std::size_t bytes) {
    std::string content(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) content[i] = char('a' + i % 23);
    return content;
}

// What the owner does, and what the intake makes of it (the limit is 4 KiB).
TEST_F(SelectionTransferTest, EachOwnerIsToldWhatWentWrong) {
    constexpr std::size_t kLimit = 4096;
    struct Case {
        const char* name;
        OwnerScript script;
        TransferTimes times;
        std::string text;   // the error's own text; empty: the content arrives
        std::string cause;  // part of the error shown with its causes
    };
    const TransferTimes quick{500ms, 60s};
    const Case cases[] = {
        {"sent whole", {.content = content_of(3000)}, quick, "", ""},
        {"sent in pieces", {.answer = Answer::InPieces, .content = content_of(3000), .announced = 3000}, quick, "", ""},
        {"never answers", {.answer = Answer::Never}, quick, std::string(kOwnerSilent), ""},
        {"touches the window instead of answering", {.answer = Answer::Never, .touch_instead = true}, quick,
         std::string(kOwnerSilent), ""},
        {"touches the window instead of sending pieces",
         {.answer = Answer::InPieces, .content = content_of(3000), .announced = 3000, .touch_instead = true}, quick,
         std::string(kOwnerStopped), ""},
        {"trickles a byte a piece for ever",
         {.answer = Answer::InPieces, .content = "x", .announced = 100, .piece = 1, .pace = 20ms, .endless = true},
         TransferTimes{5s, 500ms}, std::string(kOwnerTooSlow), ""},
        {"stops half-way",
         {.answer = Answer::InPieces, .content = content_of(3000), .announced = 3000, .silent_after = 2}, quick,
         std::string(kOwnerStopped), ""},
        {"announces less than it sends",
         {.answer = Answer::InPieces, .content = content_of(8000), .announced = 10}, quick,
         "Clipboard picture too large", ": 5000 bytes, more than the 4 KiB a clipboard picture may hold"},
        {"announces more than the limit",
         {.answer = Answer::InPieces, .content = content_of(8000), .announced = 10000}, quick,
         "Clipboard picture too large", ": at least 10000 bytes, more than the 4 KiB a clipboard picture may hold"},
        {"sends more than the limit whole", {.content = content_of(8192)}, quick, "Clipboard picture too large",
         ": 8192 bytes, more than the 4 KiB a clipboard picture may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardOwner owner(display(), c.script);
        ASSERT_TRUE(owner.owns());
        std::size_t most = 0;
        auto read = read_clipboard_target(kTarget, kLimit, [&](TransferProgress p) { most = std::max(most, p.received); },
                                          nullptr, c.times);
        EXPECT_LE(most, kLimit);
        if (c.text.empty()) {
            ASSERT_TRUE(read && *read) << (read ? "nothing came" : read.error().full());
            EXPECT_EQ((*read)->view(), c.script.content);
            continue;
        }
        ASSERT_FALSE(read.has_value()) << "taken: " << (*read ? (*read)->size() : 0) << " bytes";
        EXPECT_EQ(read.error().text(), c.text);
        EXPECT_NE(read.error().full().find(c.cause), std::string::npos) << read.error().full();
    }
}

// A header is all that is read of a content, whole or in pieces: an owner
// sending pieces is asked for none past the one that holds it.
TEST_F(SelectionTransferTest, AHeadReadsOnlyTheFirstBytes) {
    const std::string content = content_of(64 << 10);
    for (const Answer answer : {Answer::Whole, Answer::InPieces}) {
        ClipboardOwner owner(display(), {.answer = answer, .content = content, .announced = content.size()});
        ASSERT_TRUE(owner.owns());
        auto head = read_clipboard_head(kTarget, 24);
        ASSERT_TRUE(head && *head) << (head ? "nothing came" : head.error().full());
        EXPECT_EQ((*head)->view(), content.substr(0, 24));
        EXPECT_LE((*head)->capacity(), 4096u) << "memory for more than the head";
        EXPECT_LE(owner.pieces(), 1u) << "the owner was asked for the pieces after the head";
    }
}

// A list of targets longer than any owner needs is refused as such, not as
// a picture (and not named in a unit it does not come in).
TEST_F(SelectionTransferTest, AListOfTooManyTargetsIsRefusedAsTooManyFormats) {
    OwnerScript script;
    for (int i = 0; i < 20000; ++i) script.targets.push_back("application/x-kivo-test-" + std::to_string(i));
    ClipboardOwner owner(display(), script);
    ASSERT_TRUE(owner.owns());
    auto targets = read_clipboard_targets();
    ASSERT_FALSE(targets.has_value()) << targets->size() << " targets named";
    EXPECT_EQ(targets.error().full(), kTooManyFormats);
}

// An owner that goes away in the middle of a transfer (its program ends, or
// another program takes the clipboard) ends the transfer with the owner's
// stop as soon as the server tells, however long the patience: each case
// waits for the outcome, and an outcome that has not come is cut short.
TEST_F(SelectionTransferTest, AnOwnerGoingAwayEndsTheTransferAtOnce) {
    struct Case {
        const char* name;
        OwnerScript script;
        std::size_t pieces_first;  // pieces sent before it goes
        bool taken_by_another;     // else its program ends
    };
    const OwnerScript in_pieces{
        .answer = Answer::InPieces, .content = content_of(3000), .announced = 3000, .silent_after = 2};
    const Case cases[] = {
        {"exits half-way", in_pieces, 2, false},
        {"exits before it answers", {.answer = Answer::Never}, 0, false},
        {"loses the clipboard to another half-way", in_pieces, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = std::make_unique<ClipboardOwner>(display(), c.script);
        ASSERT_TRUE(owner->owns());
        TransferStop stop;
        auto read = std::async(std::launch::async, [&] {
            return read_clipboard_target(kTarget, 4096, {}, &stop, TransferTimes{10min, 10min});
        });
        ASSERT_TRUE(
            test_support::wait_until([&] { return owner->requests() > 0 && owner->pieces() >= c.pieces_first; }));
        std::unique_ptr<ClipboardOwner> other;
        if (c.taken_by_another) other = std::make_unique<ClipboardOwner>(display(), OwnerScript{});
        else owner.reset();
        const bool ended = test_support::wait_until(
            [&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        stop.stop();  // a read still waiting ends now, with nothing
        auto outcome = read.get();
        EXPECT_TRUE(ended) << "the transfer went on waiting for an owner that had gone";
        ASSERT_FALSE(outcome.has_value()) << (*outcome ? "the content came" : "nothing came");
        EXPECT_EQ(outcome.error().full(), kOwnerStopped);
    }
}

// The names of the offered targets; a stop cuts a waiting transfer short and
// keeps later ones from starting.
TEST_F(SelectionTransferTest, TargetsAreNamedAndAStopEndsTheWait) {
    {
        ClipboardOwner owner(display(), {.targets = {"image/png", "text/uri-list"}});
        ASSERT_TRUE(owner.owns());
        auto targets = read_clipboard_targets();
        ASSERT_TRUE(targets) << targets.error().full();
        EXPECT_EQ(*targets, (std::vector<std::string>{"TARGETS", "image/png", "text/uri-list"}));
    }
    ClipboardOwner owner(display(), {.answer = Answer::Never, .touch_instead = true});
    ASSERT_TRUE(owner.owns());
    TransferStop stop;
    std::thread stopper([&] {
        test_support::wait_until([&] { return owner.requests() > 0; });
        stop.stop();
    });
    auto read = read_clipboard_target(kTarget, 4096, {}, &stop, TransferTimes{60s, 60s});
    stopper.join();
    ASSERT_TRUE(read.has_value()) << read.error().full();
    EXPECT_FALSE(read->has_value());
    const std::size_t asked = owner.requests();
    auto later = read_clipboard_target(kTarget, 4096, {}, &stop, TransferTimes{60s, 60s});
    ASSERT_TRUE(later.has_value());
    EXPECT_FALSE(later->has_value());
    EXPECT_EQ(owner.requests(), asked) << "a stopped transfer asked the owner again";
}

// A watch on the clipboard tells, without reading it, once another program
// has taken it or its owner has gone, and not before.
TEST_F(SelectionTransferTest, AWatchTellsWhenTheClipboardChangesHands) {
    for (const bool owner_exits : {false, true}) {
        SCOPED_TRACE(owner_exits ? "its owner exits" : "another program copies");
        auto owner = std::make_unique<ClipboardOwner>(display(), OwnerScript{});
        ASSERT_TRUE(owner->owns());
        ClipboardWatch watch;
        EXPECT_FALSE(watch.changed());
        EXPECT_FALSE(watch.changed());
        std::unique_ptr<ClipboardOwner> other;
        if (owner_exits) owner.reset();
        else other = std::make_unique<ClipboardOwner>(display(), OwnerScript{});
        EXPECT_TRUE(test_support::wait_until([&] { return watch.changed(); }));
        EXPECT_EQ(owner ? owner->requests() : 0u, 0u) << "the watch asked the owner";
        if (other) other.reset();
        EXPECT_TRUE(watch.changed()) << "the change was forgotten";
    }
}

// The clipboard's text: UTF-8 as it came, Latin-1 made UTF-8, none without
// text; refused past what a text field takes.
TEST_F(SelectionTransferTest, TheClipboardsTextIsUtf8) {
    struct Case {
        const char* name;
        OwnerScript script;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"UTF-8", {.targets = {"UTF8_STRING", "STRING"}, .content = "grüße"}, "grüße"},
        {"Latin-1 alone", {.targets = {"STRING"}, .content = "gr\xfc\xdf" "e"}, "grüße"},
        {"ill-formed UTF-8", {.targets = {"UTF8_STRING"}, .content = "a\xff" "b"}, "a\uFFFD" "b"},
        {"no text", {.targets = {"image/png"}, .content = "x"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardOwner owner(display(), c.script);
        ASSERT_TRUE(owner.owns());
        auto text = clipboard_text();
        ASSERT_TRUE(text) << text.error().full();
        EXPECT_EQ(*text, c.text);
    }
    ClipboardOwner owner(display(), {.targets = {"UTF8_STRING"}, .content = content_of(kMaxClipboardTextBytes + 1)});
    ASSERT_TRUE(owner.owns());
    auto text = clipboard_text();
    ASSERT_FALSE(text) << "a text past the limit was taken";
    EXPECT_EQ(text.error().full(),
              "Clipboard text too large: 1048577 bytes, more than the 1 MiB a pasted text may hold");
}

// A text read for a paste that its owner never answers is cut short when the
// reader goes (the program ends): it hears nothing.
TEST_F(SelectionTransferTest, ATextPasteWaitingForItsOwnerEndsWithTheReader) {
    ClipboardOwner owner(display(), {.targets = {"UTF8_STRING"}, .answer = Answer::Never, .touch_instead = true});
    ASSERT_TRUE(owner.owns());
    std::promise<std::optional<std::string>> heard;
    {
        TextPasteReader reader;
        reader.read([&](std::optional<std::string> text) { heard.set_value(std::move(text)); });
        ASSERT_TRUE(test_support::wait_until([&] { return owner.requests() > 0; }));
    }
    auto arrived = heard.get_future();
    ASSERT_EQ(arrived.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the reader went without a word";
    EXPECT_EQ(arrived.get(), std::nullopt);
}

}  // namespace
}  // namespace kivo::platform
