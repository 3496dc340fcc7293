#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/channel.hpp"
#include "platform/desktop.hpp"
#include "platform/tray.hpp"
#include "test_support/private_display.hpp"

namespace kivo::platform {
namespace {

class TrayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ready_ = test_support::start_private_display() && desktop().available(); }
    void SetUp() override {
        ASSERT_TRUE(display_ready_) << "no private display";
    }

    static TrayContents contents() {
        TrayContents s;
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
    EXPECT_EQ(activated.receiver.try_recv(), "quit");
    EXPECT_EQ(activated.receiver.try_recv(), "Image");
}

TEST_F(TrayTest, PictureOfTheWrongSizeIsRefused) {
    TrayContents s = contents();
    s.icon.pixels.resize(10);
    EXPECT_FALSE(TrayIcon::create(s, [](const std::string&) {}).has_value());
    s.icon = RgbaImage{};
    EXPECT_FALSE(TrayIcon::create(s, [](const std::string&) {}).has_value());
}

}  // namespace
}  // namespace kivo::platform
