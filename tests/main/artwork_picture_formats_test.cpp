// The icon switch writing every still-picture format the writer table knows.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/image_codecs.hpp"
#include "main/artwork_switches.hpp"
#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::startup {
namespace {

using test_support::read_bytes;

// The format follows the extension, whatever its case. Each file is checked by its first bytes and
// by decoding it again, so a wrong format under the right name is caught.
TEST(ArtworkPictureFormats, IconSwitchWritesEachFormatByExtension) {
    struct Case {
        const char* file;
        // The TIFF value needs an explicit length of 4, because a string built from the bare
        // literal would end before its zero byte.
        std::string magic;  // the file's first bytes
        bool keeps_alpha;   // else the clear corner is laid on white
    };
    const Case cases[] = {
        {"icon.jpg", "\xFF\xD8\xFF", false},
        {"icon.JPEG", "\xFF\xD8\xFF", false},
        {"icon.gif", "GIF89a", true},
        {"icon.webp", "RIFF", true},
        {"icon.tif", std::string("II*\0", 4), true},
        {"icon.TIFF", std::string("II*\0", 4), true},
    };
    test_support::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The first argument stands for the program's own name, as on a real command line; 48 is
        // the side in pixels.
        const std::vector<std::string> args{"kivo", "--write-icon", (dir / c.file).string(), "48"};
        ::testing::internal::CaptureStderr();
        const auto status = run_artwork_switch(args);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, 0) << err;
        const auto bytes = read_bytes(dir / c.file);
        ASSERT_GE(bytes.size(), c.magic.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.magic.size())), c.magic);
        auto picture = decode_image(bytes);
        ASSERT_TRUE(picture) << picture.error().full();
        EXPECT_EQ(picture->width, 48u);
        EXPECT_EQ(picture->height, 48u);
        const std::uint8_t* corner = picture->at(0, 0);
        if (c.keeps_alpha) {
            EXPECT_EQ(corner[3], 0);
        } else {
            // JPEG is lossy, so white may come back slightly darker; 250 leaves room for that. The
            // fourth channel is alpha, which must be opaque.
            for (int i = 0; i < 4; ++i) EXPECT_GE(corner[i], 250) << "channel " << i;
        }
        // The centre must be opaque in every format, so a wholly clear picture cannot pass.
        const std::uint8_t* middle = picture->at(24, 24);
        EXPECT_EQ(middle[3], 255);
    }
}

}  // namespace
}  // namespace kivo::startup
