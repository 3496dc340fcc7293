/*
 * Runs the real kivo on a packed guide file named on its command line and checks what lands on
 * disk. One test packs a three-step guide and follows it to a page whose steps chromium renders.
 * The other builds a file whose screenshot name climbs out of its folder, and expects a logged
 * refusal and no output.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "guide/editable_copy.hpp"
#include "guide/export/chromium.hpp"
#include "guide/guide_fixtures.hpp"
#include "guide/packed_file.hpp"
#include "kivo_fixture.hpp"
#include "test_support/process.hpp"

namespace kivo::e2e {
namespace {

namespace fs = std::filesystem;

class GuideFileTest : public KivoTest {
protected:

    fs::path write_guide_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path file = home() / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return file;
    }

    // The pages in the save folder that hold something.
    std::vector<fs::path> pages() const {
        std::vector<fs::path> out;
        // With an error code, a save folder that does not exist yet gives an empty loop instead of
        // an exception, so the list can be polled from the start.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(save_dir(), ec))
            if (e.path().extension() == ".html" && e.is_regular_file() && e.file_size() > 0) out.push_back(e.path());
        return out;
    }

    // Polls the log rather than reading it once, since the message may come after the window
    // shows; gives false when kWindowTimeout runs out.
    bool logged(const std::string& text) {
        return test_support::wait_until([&] { return kivo_stderr().find(text) != std::string::npos; }, kWindowTimeout);
    }
};

TEST_F(GuideFileTest, AGuideFileBecomesAPageThatPlays) {
    guide::GuideDoc doc = guide::test::three_step_guide();
    doc.style.autoplay = false;
    const fs::path file = write_guide_file("three.kivoguide", *guide::pack_guide_file(doc));
    ASSERT_TRUE(start_kivo({file.string()}));
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout).has_value());
    ASSERT_TRUE(test_support::wait_until([&] { return !pages().empty(); }, kWindowTimeout)) << kivo_stderr();
    const fs::path page = pages().front();
    EXPECT_TRUE(fs::exists(guide::editable_copy_dir(page) / "guide.json"));
    EXPECT_EQ(guide::editable_copy_dir(page), save_dir() / ".kivo" / (page.filename().string() + ".guide"));
    std::this_thread::sleep_for(700ms);  // the notice is drawn
    save_screenshot("guide-opened");
    EXPECT_EQ(stop_kivo(), 0);

    // The page's name has spaces: chromium gets it through a copy.
    const fs::path plain = home() / "page.html";
    fs::copy_file(page, plain);
    guide::page_export::test::Chromium chromium;
    // The fragment counts steps from 1 and doc.steps from 0: "#2" must show "2 / 3" and the title
    // of steps[1].
    for (int step = 1; step <= 3; ++step) {
        const std::string dom = chromium.dump_dom(plain, "#" + std::to_string(step));
        EXPECT_NE(dom.find("id=\"count\">" + std::to_string(step) + " / 3<"), std::string::npos) << dom.substr(0, 500);
        EXPECT_NE(dom.find(">" + doc.steps[std::size_t(step - 1)].title + "<"), std::string::npos);
    }
}

TEST_F(GuideFileTest, AHostileGuideFileWritesNothing) {
    const guide::GuideDoc doc = guide::test::three_step_guide();
    std::string json = *guide::GuideFile::from_guide(doc).to_json_compact();
    const std::string name = guide::shot_file_name(doc.steps[0].shot->hash);
    // Only the first mention of the name changes. Were it not in the JSON, find would give npos
    // and replace would throw, so the test cannot go on with an unaltered guide.
    json.replace(json.find(name), name.size(), "../../escape.png");
    std::vector<std::uint8_t> bytes(guide::kPackedFirstLine.begin(), guide::kPackedFirstLine.end());
    guide::put_entry(bytes, "guide.json", std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    const fs::path file = write_guide_file("hostile.kivoguide", bytes);

    ASSERT_TRUE(start_kivo({file.string()}));
    ASSERT_TRUE(x11().wait_for_window("Kivo", kWindowTimeout).has_value());
    EXPECT_TRUE(logged("Cannot open hostile.kivoguide: screenshot ../../escape.png is missing: not a plain file name"))
        << kivo_stderr();
    // Kivo has exited before the folders are checked, so a late write cannot slip past the
    // expectations below.
    EXPECT_EQ(stop_kivo(), 0);
    EXPECT_TRUE(pages().empty());
    EXPECT_FALSE(fs::exists(save_dir() / ".kivo"));
    EXPECT_FALSE(fs::exists(home() / "escape.png"));
}

}  // namespace
}  // namespace kivo::e2e
