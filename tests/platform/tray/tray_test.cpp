/*
 * Checks the tray icon on a private display, and separately how a menu text splits into a label
 * and an accelerator. The display is started once for the suite, and its outcome is kept in a
 * static flag that fixture tests assert on before they touch the tray. Those tests build a tray
 * from shared contents and drive it by item index, with the ids of activated items coming back
 * through a channel. The split is tested as a plain function over a table, outside the fixture.
 */
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/channel.hpp"
#include "platform/desktop.hpp"
#include "platform/menu_shortcut.hpp"
#include "platform/tray.hpp"
#include "test_support/private_display.hpp"

namespace kivo::platform {
namespace {

class TrayTest : public ::testing::Test {
protected:
    // The order of the two operands matters: the desktop is asked for only once the private
    // display is up, and not at all if that failed.
    static void SetUpTestSuite() { display_ready_ = test_support::start_private_display() && desktop().available(); }
    void SetUp() override {
        ASSERT_TRUE(display_ready_) << "no private display";
    }

    static TrayContents contents() {
        TrayContents s;
        // The middle entry is a separator with neither id nor label. It still takes up an index,
        // so Quit is item 2.
        s.items = {{"Image", "Capture image"}, {"", "", true}, {"quit", "Quit Kivo"}};
        s.tooltip = "Kivo";
        s.title = "Kivo";
        s.icon = RgbaImage::filled(44, 44, 0xff0000ff);
        return s;
    }

    static inline bool display_ready_ = false;
};

TEST_F(TrayTest, MenuItemsCarryTheirLabelsAndIds) {
    auto activated = channel<std::string>();
    // The callback holds its own copy of the sender, so ids queue up in the channel until the test
    // reads them.
    auto tray = TrayIcon::create(contents(), [tx = activated.sender](const std::string& id) { tx.send(id); });
    ASSERT_TRUE(tray.has_value()) << tray.error().full();

    EXPECT_EQ((*tray)->item_label(0), "Capture image");
    EXPECT_EQ((*tray)->item_label(1), "");
    EXPECT_EQ((*tray)->item_label(2), "Quit Kivo");

    (*tray)->set_item_label(0, "Capture Image    Ctrl+Alt+C");
    (*tray)->set_item_label(1, "ignored: a separator");
    (*tray)->set_item_label(7, "ignored: no such item");
    (*tray)->set_title("3");
    EXPECT_EQ((*tray)->item_label(0), "Capture Image    Ctrl+Alt+C");
    EXPECT_EQ((*tray)->item_label(1), "");

    (*tray)->activate(2);
    (*tray)->activate(0);
    // try_recv does not wait, so the id has to be in the channel by the time activate() returns.
    // The ids arrive in the order of activation, not of the menu.
    EXPECT_EQ(activated.receiver.try_recv(), "quit");
    EXPECT_EQ(activated.receiver.try_recv(), "Image");

    // An item whose keys go away is made anew: it still says what it is given
    // and still sends its id.
    (*tray)->set_item_label(0, "Capture Image");
    EXPECT_EQ((*tray)->item_label(0), "Capture Image");
    (*tray)->activate(0);
    EXPECT_EQ(activated.receiver.try_recv(), "Image");
}

// A capture item's keys go to GTK's shortcut column, clear of its label;
// a text without keys GTK knows stays a label.
TEST(MenuShortcut, ItemTextsSplitIntoLabelAndKeys) {
    struct Case {
        const char* text;
        // Doubles as the expected outcome: without a label the text must not split, and the key
        // and modifiers of the case are not looked at.
        std::optional<std::string> label;
        unsigned key = 0, modifiers = 0;
    };
    const Case cases[] = {
        {"Capture Image    Ctrl+Alt+C", "Capture Image", GDK_KEY_c, GDK_CONTROL_MASK | GDK_MOD1_MASK},
        {"Grab Text    Ctrl+Shift+T", "Grab Text", GDK_KEY_t, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
        {"Record Video    Super+5", "Record Video", GDK_KEY_5, GDK_SUPER_MASK},
        {"Capture Full Screen    Ctrl+Alt+F12", "Capture Full Screen", GDK_KEY_F12, GDK_CONTROL_MASK | GDK_MOD1_MASK},
        {"Capture Image", std::nullopt},
        {"Capture Image    ", std::nullopt},
        {"Capture Image    Ctrl+", std::nullopt},
        {"Capture Image    Hyper+C", std::nullopt},
        {"Capture Image    Ctrl+NoSuchKey", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto shortcut = menu_shortcut(c.text);
        ASSERT_EQ(shortcut.has_value(), c.label.has_value());
        if (!shortcut) continue;
        EXPECT_EQ(shortcut->label, *c.label);
        EXPECT_EQ(shortcut->key, c.key);
        EXPECT_EQ(shortcut->modifiers, c.modifiers);
    }
}

TEST_F(TrayTest, PictureOfTheWrongSizeIsRefused) {
    TrayContents s = contents();
    // Width and height stay at 44, which calls for 1936 pixels, so ten elements cannot match them.
    s.icon.pixels.resize(10);
    EXPECT_FALSE(TrayIcon::create(s, [](const std::string&) {}).has_value());
    s.icon = RgbaImage{};
    EXPECT_FALSE(TrayIcon::create(s, [](const std::string&) {}).has_value());
}

}  // namespace
}  // namespace kivo::platform
