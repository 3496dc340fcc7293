#include <gtest/gtest.h>

#include "platform/file_dialogs.hpp"

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;

// A dialog starts in the caller's folder (the capture folder) until a file
// is chosen; from then on in the folder of the file chosen last, whichever
// dialog chose it.
TEST(DialogFolders, StartInTheDefaultUntilAFileIsChosenThenWhereTheLastOneWas) {
    DialogFolders folders;
    EXPECT_EQ(folders.start("/home/u/Pictures/Kivo"), fs::path("/home/u/Pictures/Kivo"));
    folders.chosen("/home/u/Desktop/shot.png");
    EXPECT_EQ(folders.start("/home/u/Pictures/Kivo"), fs::path("/home/u/Desktop"));
    folders.chosen("/tmp/exports/a b.jpg");
    EXPECT_EQ(folders.start("/home/u/Pictures/Kivo"), fs::path("/tmp/exports"));
    EXPECT_EQ(folders.start(""), fs::path("/tmp/exports"));
}

TEST(DialogFolders, ANameWithoutAFolderChangesNothing) {
    DialogFolders folders;
    folders.chosen("shot.png");
    EXPECT_EQ(folders.start("/home/u/Pictures/Kivo"), fs::path("/home/u/Pictures/Kivo"));
}

}  // namespace
}  // namespace kivo::platform
