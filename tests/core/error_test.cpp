/*
 * Checks how context wraps an Error, how the chain reads through text(), full() and fmt, and that
 * a successful Result passes with_context unchanged.
 */
#include "core/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Error, ChainShowsCausesOutermostFirst) {
    Error e = Error("disk full").context("writing the file").context("saving the guide");
    EXPECT_EQ(e.text(), "saving the guide");
    EXPECT_EQ(e.full(), "saving the guide: writing the file: disk full");
    // The original error and its two contexts; the context added last comes first, which is why
    // text() gives "saving the guide".
    EXPECT_EQ(e.chain().size(), 3u);
}

TEST(Error, WithContextWrapsOnlyFailures) {
    Result<int> ok = 5;
    Result<int> bad = fail("bad {}", 7);
    EXPECT_EQ(*with_context(ok, "outer"), 5);
    auto wrapped = with_context(bad, "reading the guide");
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error().full(), "reading the guide: bad 7");
    EXPECT_EQ(wrapped.error().text(), "reading the guide");
}

TEST(Error, ErrnoErrorNamesTheSystemMessage) {
    EXPECT_EQ(errno_error("opening x", ENOENT).full(), "opening x: No such file or directory");
}

TEST(Error, FormatsThroughFmtWithCauses) {
    EXPECT_EQ(fmt::format("{}", Error("b").context("a")), "a: b");
}

}  // namespace
}  // namespace kivo
