/*
 * Lists folders through a DirHandle opened from a path or adopted from a descriptor, and checks
 * what a missing folder, an empty descriptor and a plain file give. names() reads a handle to its
 * end, so each listing uses a fresh one.
 */
#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dir_handle.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo {
namespace {

std::vector<std::string> names(DirHandle& dir) {
    std::vector<std::string> out;
    while (const dirent* entry = dir.next()) out.emplace_back(entry->d_name);
    // Folder entries come in no fixed order.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DirHandle, ListsAFolderWithoutItsDotEntries) {
    test_support::TempDir temp;
    std::ofstream(temp.path() / "b.png") << "b";
    std::filesystem::create_directory(temp.path() / "a");

    DirHandle opened = DirHandle::open(temp.path().c_str());
    ASSERT_TRUE(opened);
    EXPECT_EQ(names(opened), (std::vector<std::string>{"a", "b.png"}));
    EXPECT_EQ(opened.next(), nullptr) << "stays at the end";

    DirHandle adopted = DirHandle::adopt(UniqueFd(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    ASSERT_TRUE(adopted);
    EXPECT_EQ(::faccessat(adopted.fd(), "b.png", F_OK, 0), 0) << "its descriptor reaches the entries";
    EXPECT_EQ(names(adopted), (std::vector<std::string>{"a", "b.png"}));
}

TEST(DirHandle, WhatIsNoFolderGivesAnEmptyHandle) {
    test_support::TempDir temp;
    std::ofstream(temp.path() / "file") << "x";
    EXPECT_FALSE(DirHandle::open((temp.path() / "missing").c_str()));
    EXPECT_FALSE(DirHandle::adopt(UniqueFd()));

    // The bare number is kept so it can be probed once UniqueFd owns it.
    const int fd = ::open((temp.path() / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(DirHandle::adopt(UniqueFd(fd)));
    // Must come before anything else is opened, which could reuse the number and make fcntl
    // succeed.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor was closed, not leaked";
}

}  // namespace
}  // namespace kivo
