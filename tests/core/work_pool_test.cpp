#include "core/work_pool.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/bands.hpp"
#include "core/thread.hpp"

namespace kivo {
namespace {

// Counts each part run, and each thread the first time it runs a part.
struct Tally {
    std::vector<std::atomic<int>> runs;
    std::atomic<int> threads_seen{0};
    explicit Tally(std::size_t parts) : runs(parts) {}
};

thread_local bool ran_a_part = false;

void run_counted(Tally& tally) {
    run_parts(std::uint32_t(tally.runs.size()), [&](std::uint32_t i) {
        ++tally.runs[i];
        if (!std::exchange(ran_a_part, true)) ++tally.threads_seen;
    });
}

TEST(WorkPool, EveryPartRunsOnceWhateverTheCount) {
    for (std::size_t parts : {0u, 1u, 2u, 7u, 8u, 33u}) {
        Tally tally(parts);
        run_counted(tally);
        for (std::size_t i = 0; i < parts; ++i) EXPECT_EQ(tally.runs[i], 1) << parts << " parts, part " << i;
    }
}

// Call after call is served by the same kept threads: no more threads ever
// run a part than the helpers and the one caller, however many calls there are.
TEST(WorkPool, TheSameThreadsServeEveryCall) {
    Tally tally(64);
    for (int call = 0; call < 40; ++call) run_counted(tally);
    for (auto& runs : tally.runs) EXPECT_EQ(runs, 40);
    EXPECT_LE(tally.threads_seen, int(work_pool_helpers()) + 1);
}

// Parts that ask for parts of their own, and callers on several threads at
// once, all finish: a caller works through its own parts when the helpers are busy.
TEST(WorkPool, NestedAndConcurrentCallsFinish) {
    std::atomic<int> inner_runs = 0;
    std::vector<JoinHandle<void>> callers;
    for (int t = 0; t < 4; ++t)
        callers.push_back(spawn("caller", [&] {
            for (int call = 0; call < 10; ++call)
                run_parts(6, [&](std::uint32_t) { run_parts(5, [&](std::uint32_t) { ++inner_runs; }); });
        }));
    for (auto& caller : callers) EXPECT_TRUE(caller.join().has_value());
    EXPECT_EQ(inner_runs, 4 * 10 * 6 * 5);
}

TEST(WorkPool, RowBandsCoverEveryRowOnce) {
    for (std::uint32_t height : {1u, 5u, 2160u}) {
        std::vector<std::atomic<int>> rows(height);
        for_row_bands(3840, height, [&](std::uint32_t y0, std::uint32_t y1) {
            for (std::uint32_t y = y0; y < y1; ++y) ++rows[y];
        });
        for (std::uint32_t y = 0; y < height; ++y) EXPECT_EQ(rows[y], 1) << "height " << height << " row " << y;
    }
}

class WorkPoolFailure : public ::testing::Test {
protected:
    void SetUp() override { previous_ = take_fatal_hook(), set_fatal_hook([](const FatalInfo&) {}); }
    void TearDown() override { set_fatal_hook(std::move(previous_)); }
    FatalHook previous_;
};

// A part that fails, on whichever thread it runs, fails its caller; the pool
// goes on serving the next call with all its parts.
TEST_F(WorkPoolFailure, AFailedPartFailsTheCallAndThePoolGoesOn) {
    for (std::uint32_t failing : {0u, 5u}) {
        auto caller = spawn("caller", [failing] {
            run_parts(8, [failing](std::uint32_t i) { KIVO_CHECK(i != failing, "this part fails"); });
        });
        EXPECT_FALSE(caller.join().has_value()) << "failing part " << failing;
    }
    Tally tally(16);
    run_counted(tally);
    for (auto& runs : tally.runs) EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace kivo
