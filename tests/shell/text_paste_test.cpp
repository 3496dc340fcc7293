// A paste into a text field: ImGui gets no text in the frame of Ctrl+V; the
// text, read off the UI thread, is typed into the field that asked once it
// has arrived, while that field has the keyboard and Ctrl is let go.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/text_paste.hpp"

namespace kivo::shell {
namespace {

using Arrived = std::function<void(std::optional<std::string>)>;

class TextPasteTest : public ::testing::Test {
protected:
    // The reads started, each with what hears its text.
    std::vector<Arrived> reads;
    TextPaste paste{[this](Arrived arrived) { reads.push_back(std::move(arrived)); }, Context()};
    // The text arrives from the reading worker.
    void arrive(std::optional<std::string> text) {
        std::thread([&] { reads.back()(std::move(text)); }).join();
    }

    static constexpr ViewportId kWindow = kMainViewport, kOtherWindow = Id("another window");
    static constexpr ImGuiID kField = 7, kOtherField = 8;
};

TEST_F(TextPasteTest, TheTextIsTypedIntoTheFieldThatAskedOnceItHasArrived) {
    paste.ask(kWindow, kField);
    paste.ask(kWindow, kField);
    ASSERT_EQ(reads.size(), 1u) << "one read at a time";
    EXPECT_TRUE(paste.take(kWindow, kField, true).empty()) << "typed before it arrived";
    arrive("grüße\nzwei");
    EXPECT_TRUE(paste.take(kWindow, kField, false).empty()) << "typed while Ctrl is held";
    EXPECT_TRUE(paste.take(kOtherWindow, kField, true).empty()) << "typed into another window";
    EXPECT_EQ(paste.take(kWindow, kField, true), "grüße\nzwei");
    EXPECT_TRUE(paste.take(kWindow, kField, true).empty()) << "typed twice";
    paste.ask(kWindow, kField);
    EXPECT_EQ(reads.size(), 2u) << "the next paste reads again";
}

TEST_F(TextPasteTest, NothingIsTypedIntoAFieldThatLostTheKeyboardOrWithoutText) {
    paste.ask(kWindow, kField);
    arrive("lost");
    EXPECT_TRUE(paste.take(kWindow, kOtherField, true).empty());
    EXPECT_TRUE(paste.take(kWindow, kField, true).empty()) << "kept for a field that lost the keyboard";

    paste.ask(kWindow, kField);
    arrive(std::nullopt);
    EXPECT_TRUE(paste.take(kWindow, kField, true).empty());
    paste.ask(kWindow, kField);
    EXPECT_EQ(reads.size(), 3u);
}

// A field that asks while a read is under way gets its text.
TEST_F(TextPasteTest, TheLastFieldToAskGetsTheText) {
    paste.ask(kWindow, kField);
    paste.ask(kWindow, kOtherField);
    ASSERT_EQ(reads.size(), 1u);
    arrive("x");
    EXPECT_EQ(paste.take(kWindow, kOtherField, true), "x");
}

TEST(TextPaste, WithoutAReaderNothingIsRead) {
    TextPaste paste({}, Context());
    paste.ask(kMainViewport, 7);
    EXPECT_TRUE(paste.take(kMainViewport, 7, true).empty());
}

}  // namespace
}  // namespace kivo::shell
