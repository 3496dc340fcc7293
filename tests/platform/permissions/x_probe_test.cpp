/*
 * Probes real Xvfb servers, each started with a different extension switched off, and compares the
 * facts found with a table. Those facts also go through the input control decision, which ties the
 * probe to the rule it serves. A last test covers a display that cannot be opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/permissions.hpp"
#include "test_support/private_display.hpp"

namespace kivo::platform {
namespace {

struct ServerCase {
    const char* name;
    std::vector<std::string> arguments;
    bool xtest;
    bool record;
    bool shm;
    bool input_control;
};

// Xvfb cannot switch XInput off, and XTEST and RECORD go off together (one
// switch for the testing extensions): the other mixtures are covered by the
// decision tables.
TEST(XServerProbe, FindsTheExtensionsTheServerHas) {
    const std::vector<ServerCase> cases = {
        {"full server", {}, true, true, true, true},
        {"no RECORD, so no XTEST either", {"-extension", "RECORD"}, false, false, true, false},
        {"no XTEST, so no RECORD either", {"-extension", "XTEST"}, false, false, true, false},
        {"no shared memory", {"-extension", "MIT-SHM"}, true, true, false, true},
    };
    for (const ServerCase& c : cases) {
        // A new server for each row, because extensions are chosen on its command line.
        test_support::PrivateXvfb server;
        std::string error;
        ASSERT_TRUE(server.start({.screen = "320x240x24", .extra_arguments = c.arguments}, &error)) << error;
        auto facts = probe_x_server(server.display());
        // The facts are plain values, so the server can stop before any check ends the test early.
        server.stop();
        ASSERT_TRUE(facts) << c.name << ": " << facts.error().full();
        EXPECT_EQ(facts->xtest, c.xtest) << c.name;
        EXPECT_EQ(facts->record, c.record) << c.name;
        EXPECT_EQ(facts->shm, c.shm) << c.name;
        EXPECT_FALSE(facts->xwayland) << c.name;
        ASSERT_TRUE(facts->xinput.has_value()) << c.name;
        // Only the major version is checked, so a newer minor version passes.
        EXPECT_GE(facts->xinput->first, 2) << c.name;
        EXPECT_EQ(input_control_available(*facts), c.input_control) << c.name;
    }
}

TEST(XServerProbe, FailsWhenTheServerCannotBeReached) {
    // Expects no server at this number; the probe must return an error, not empty facts.
    auto facts = probe_x_server(":65000");
    ASSERT_FALSE(facts);
    EXPECT_EQ(facts.error().full(), "cannot open the X display");
}

}  // namespace
}  // namespace kivo::platform
