/*
 * Checks which log levels a filter text switches on for a named target. Each table row installs
 * its filter with log::init_with_filter and then asks the target's logger whether a level would be
 * written. The other tests cover the KIVO_LOG environment variable and the identity of loggers,
 * which outlive a change of filter.
 */
#include "core/log.hpp"

#include <gtest/gtest.h>

namespace kivo {
namespace {

using spdlog::level::level_enum;
using L = spdlog::level::level_enum;

struct FilterCase {
    const char* filter;
    const char* target;
    level_enum level;
    bool enabled;
};

// A prefix matches whole parts between "::": kivo::capture covers kivo::capture::grab but not
// kivo::capturex. An unknown level such as "loud" voids its own directive and leaves the others in
// force, and an empty filter enables nothing.
const FilterCase kCases[] = {
    // The default: our own modules at info, nothing from anyone else.
    {"kivo=info", "kivo", L::info, true},
    {"kivo=info", "kivo::capture", L::info, true},
    {"kivo=info", "kivo::capture", L::debug, false},
    {"kivo=info", "kivo::app", L::err, true},
    {"kivo=info", "kivox", L::err, false},
    {"kivo=info", "mesa", L::err, false},
    // The most specific prefix wins, in whatever order the directives come.
    {"kivo=info,kivo::capture=debug", "kivo::capture", L::debug, true},
    {"kivo::capture=debug,kivo=info", "kivo::capture", L::debug, true},
    {"kivo=info,kivo::capture=debug", "kivo::capture::grab", L::debug, true},
    {"kivo=info,kivo::capture=debug", "kivo::capturex", L::debug, false},
    {"kivo=info,kivo::capture=debug", "kivo::app", L::debug, false},
    {"kivo=debug,kivo::player=off", "kivo::player", L::err, false},
    {"kivo=debug,kivo::player=off", "kivo::recorder", L::debug, true},
    {"kivo=warn", "kivo::app", L::info, false},
    {"kivo=warn", "kivo::app", L::warn, true},
    {"kivo=error", "kivo::app", L::warn, false},
    {"kivo=trace", "kivo::h264", L::trace, true},
    // A bare level covers every target; a bare target enables everything in it.
    {"warn", "anything", L::warn, true},
    {"warn", "anything", L::info, false},
    {"warn,kivo=debug", "kivo::x", L::debug, true},
    {"kivo::guide", "kivo::guide::recorder", L::trace, true},
    {"kivo::guide", "kivo::app", L::err, false},
    // Spaces, empty parts, upper-case levels and a broken directive.
    {" kivo = DEBUG , ", "kivo::x", L::debug, true},
    {"kivo=loud,kivo::app=info", "kivo::app", L::info, true},
    {"kivo=loud,kivo::app=info", "kivo::other", L::err, false},
    {"", "kivo", L::err, false},
};

TEST(LogFilter, TargetsGetTheLevelOfTheirMostSpecificDirective) {
    for (const auto& c : kCases) {
        log::init_with_filter(c.filter);
        // Several rows share a target and so a logger, which means each init has to replace the
        // level set by the row before.
        EXPECT_EQ(log::target(c.target)->should_log(c.level), c.enabled)
            << "filter \"" << c.filter << "\", target " << c.target << ", level "
            << spdlog::level::to_string_view(c.level).data();
    }
}

TEST(LogFilter, EnvironmentFilterAppliesToLoggersMadeEarlier) {
    // The logger is fetched before the filter changes, so the checks below show that init()
    // updates existing loggers.
    auto capture = log::target("kivo::capture");
    setenv("KIVO_LOG", "kivo::capture=debug", 1);
    log::init();
    EXPECT_TRUE(capture->should_log(L::debug));
    // With the variable gone, init() falls back to the default, where info passes and debug does
    // not. This also keeps the setting from reaching later tests.
    unsetenv("KIVO_LOG");
    log::init();
    EXPECT_FALSE(capture->should_log(L::debug));
    EXPECT_TRUE(capture->should_log(L::info));
}

TEST(LogFilter, SameTargetGivesTheSameLogger) {
    EXPECT_EQ(log::target("kivo::app"), log::target("kivo::app"));
    EXPECT_EQ(log::target("kivo::app")->name(), "kivo::app");
}

}  // namespace
}  // namespace kivo
