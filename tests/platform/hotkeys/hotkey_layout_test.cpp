// The key a global shortcut is grabbed on, read from the server's keymap:
// under a layout without Latin letters, a letter's shortcut is the key at
// the letter's place on a US keyboard.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <xcb/xcb.h>

#include "platform/hotkey_layout.hpp"
#include "test_support/private_display.hpp"
#include "test_support/process.hpp"

namespace kivo::platform {
namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// Every lower-case letter's key code in the server's layout now.
std::map<char, xcb_keycode_t> letter_keys(xcb_connection_t* connection) {
    HotkeyLayout layout(connection);
    std::map<char, xcb_keycode_t> keys;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (const auto key = layout.keycode_of(std::uint32_t(letter))) keys[letter] = *key;
    return keys;
}

TEST(HotkeyLayout, ALettersShortcutUnderRussianIsTheKeyAtItsUsPlace) {
    ASSERT_TRUE(test_support::start_private_display());
    // Held for the whole test: the server ends with its last client.
    const Connection connection(xcb_connect(nullptr, nullptr));
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    ASSERT_EQ(test_support::run_process({"setxkbmap", "us"}).status, 0);
    const auto us = letter_keys(connection.get());
    ASSERT_EQ(us.size(), 26u);
    ASSERT_EQ(test_support::run_process({"setxkbmap", "ru"}).status, 0);
    const auto ru = letter_keys(connection.get());
    ASSERT_EQ(test_support::run_process({"setxkbmap", "us"}).status, 0);
    for (const auto& [letter, key] : us) {
        const auto found = ru.find(letter);
        ASSERT_NE(found, ru.end()) << "no key for Ctrl+Alt+" << letter << " under ru";
        EXPECT_EQ(found->second, key) << "Ctrl+Alt+" << letter << " under ru is grabbed on another key";
    }
}

}  // namespace
}  // namespace kivo::platform
