/*
 * Runs a probe that restarts itself and judges the restart by the lines both copies leave in a
 * mark file. Environment variables, inherited by the probe, name that file and, if wanted, another
 * program to restart into. The process a test waits for is only the first copy, so the second
 * one's line has to be polled for before anything is compared.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// A file that does not exist yet gives an empty list, so this can be polled from the start.
std::vector<std::string> lines_of(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Restart, StartsTheProgramAgainWithoutArgumentsAndEndsWithZero) {
    kivo::test_support::TempDir dir;
    const fs::path mark = dir.path() / "mark";
    ::setenv("KIVO_RESTART_MARK", mark.c_str(), 1);
    ::unsetenv("KIVO_RESTART_INTO");
    const auto first = kivo::test_support::run_process({KIVO_RESTART_PROBE, "an argument"});
    // The probe's own returns are 2 and 3, so 0 can only come from the restart.
    EXPECT_EQ(first.status, 0);

    ASSERT_TRUE(kivo::test_support::wait_until([&] { return lines_of(mark).size() >= 2; }));
    const auto lines = lines_of(mark);
    ASSERT_EQ(lines.size(), 2u);
    // Fields are split at whitespace, so this works only while the probe's path holds no spaces.
    std::istringstream a(lines[0]), b(lines[1]);
    std::string pid_a, pid_b, argc_a, argc_b, argv0_a, argv0_b;
    a >> pid_a >> argc_a >> argv0_a;
    b >> pid_b >> argc_b >> argv0_b;
    EXPECT_NE(pid_a, pid_b);
    // The count includes argv[0]: the name and "an argument" make 2.
    EXPECT_EQ(argc_a, "2");
    EXPECT_EQ(argc_b, "1");  // no arguments
    EXPECT_EQ(fs::canonical(argv0_b), fs::canonical(KIVO_RESTART_PROBE));
}

TEST(Restart, StartsTheFileItIsGivenNotTheRunningOne) {
    // After an update the program's path holds a new file; the old one runs on.
    kivo::test_support::TempDir dir;
    const fs::path mark = dir.path() / "mark";
    const fs::path replacement = dir.path() / "replacement";
    // The copy has the same content, so only its path can tell which file was started.
    fs::copy_file(KIVO_RESTART_PROBE, replacement);
    ::setenv("KIVO_RESTART_MARK", mark.c_str(), 1);
    ::setenv("KIVO_RESTART_INTO", replacement.c_str(), 1);
    const auto first = kivo::test_support::run_process({KIVO_RESTART_PROBE});
    ::unsetenv("KIVO_RESTART_INTO");
    EXPECT_EQ(first.status, 0);

    ASSERT_TRUE(kivo::test_support::wait_until([&] { return lines_of(mark).size() >= 2; }));
    const auto lines = lines_of(mark);
    ASSERT_EQ(lines.size(), 2u);
    std::istringstream a(lines[0]), b(lines[1]);
    std::string pid, argc, argv0_a, argv0_b, exe_a, exe_b;
    // pid and argc are read twice into the same variables, so the argc checked at the end is the
    // second copy's.
    a >> pid >> argc >> argv0_a >> exe_a;
    b >> pid >> argc >> argv0_b >> exe_b;
    EXPECT_EQ(fs::canonical(exe_a), fs::canonical(KIVO_RESTART_PROBE));
    EXPECT_EQ(argv0_b, replacement.string());
    EXPECT_EQ(exe_b, replacement.string());
    EXPECT_EQ(argc, "1");
}

}  // namespace
