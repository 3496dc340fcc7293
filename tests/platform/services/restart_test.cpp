#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/process.hpp"
#include "test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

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
    const auto first = kivo::test_support::run_process({KIVO_RESTART_PROBE, "an argument"});
    EXPECT_EQ(first.status, 0);

    ASSERT_TRUE(kivo::test_support::wait_until([&] { return lines_of(mark).size() >= 2; }));
    const auto lines = lines_of(mark);
    ASSERT_EQ(lines.size(), 2u);
    std::istringstream a(lines[0]), b(lines[1]);
    std::string pid_a, pid_b, argc_a, argc_b, argv0_a, argv0_b;
    a >> pid_a >> argc_a >> argv0_a;
    b >> pid_b >> argc_b >> argv0_b;
    EXPECT_NE(pid_a, pid_b);
    EXPECT_EQ(argc_a, "2");
    EXPECT_EQ(argc_b, "1");  // no arguments
    EXPECT_EQ(fs::canonical(argv0_b), fs::canonical(KIVO_RESTART_PROBE));
}

}  // namespace
