// A grab that fails says what the X server did not do, and nothing else.

#include <gtest/gtest.h>

#include "capture/grab.hpp"
#include "test_support/private_display.hpp"

namespace kivo::capture {
namespace {

// The area past the screen's edge is refused by the X server; the error
// names the area and the X server, and no permission of another system.
TEST(Grab, AFailedGrabSaysWhatTheXServerRefused) {
    ASSERT_TRUE(test_support::start_private_display("640x480x24")) << "Xvfb did not start";
    Monitor past_the_edge;
    past_the_edge.x = 5000;
    past_the_edge.y = 0;
    past_the_edge.width = 200;
    past_the_edge.height = 100;
    auto shot = grab_monitor(past_the_edge, Point{0, 0});
    ASSERT_FALSE(shot);
    const std::string text = shot.error().full();
    EXPECT_EQ(text.rfind("reading the screen at (5000, 0), 200 \u00d7 100 from the X server: ", 0), 0u) << text;
    EXPECT_EQ(text.find("ermission"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivo::capture
