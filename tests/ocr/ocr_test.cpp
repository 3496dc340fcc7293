/*
 * Checks the steps from a picture to its text: preparing the picture, choosing language packs,
 * tidying the page and running jobs on a worker. The recognition tests share one real engine,
 * while the job test passes in a fake recognizer. Both worker tests end the worker's scope before
 * they look at results, so the submitted jobs are over by then.
 */
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ocr/engine.hpp"
#include "ocr/languages.hpp"
#include "ocr/prepare.hpp"
#include "ocr/worker.hpp"
#include "test_support/temp_dir.hpp"
#include "text_pictures.hpp"

namespace kivo::ocr {
namespace {

using editor::render::pack_rgba;
constexpr std::uint32_t kWhite = pack_rgba(255, 255, 255, 255);
constexpr std::uint32_t kPaper = pack_rgba(238, 240, 244, 255);
constexpr std::uint32_t kInk = pack_rgba(20, 24, 32, 255);
constexpr std::uint32_t kDark = pack_rgba(17, 19, 24, 255);
constexpr std::uint32_t kLight = pack_rgba(225, 228, 235, 255);
constexpr std::uint32_t kClear = 0;
constexpr std::uint32_t kBlack = pack_rgba(0, 0, 0, 255);

// Loads the engine at the first call and keeps it for later ones. A failed load throws, as there
// is no recognizer to return; the static then stays unset and the next call tries again.
Recognizer& tesseract() {
    static Recognizer recognize = [] {
        auto loaded = load_tesseract();
        if (!loaded) throw std::runtime_error(loaded.error().full());
        return std::move(*loaded);
    }();
    return recognize;
}

TEST(Ocr, RecognizesRenderedTextInEveryLook) {
    struct Case {
        const char* name;
        std::uint32_t background, ink;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"dark on light", kPaper, kInk, {"Quarterly report ready"}},
        {"light on dark", kDark, kLight, {"Settings saved locally"}},
        {"transparent", kClear, kBlack, {"Invoice number 4721"}},
        {"two lines", kWhite, kInk, {"First line of text", "Second line here"}},
    };
    for (const auto& c : cases) {
        auto text = tesseract()(text_picture(c.lines, c.background, c.ink));
        ASSERT_TRUE(text) << c.name << ": " << text.error().full();
        std::string expected = c.lines[0];
        for (std::size_t i = 1; i < c.lines.size(); ++i) expected += "\n" + c.lines[i];
        EXPECT_EQ(*text, expected) << c.name;
    }
}

// Nothing to read is a success with empty text, not an error, even for a single pixel.
TEST(Ocr, BlankPictureGivesNoText) {
    auto text = tesseract()(RgbaImage::filled(300, 120, kWhite));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "");
    auto tiny = tesseract()(RgbaImage::filled(1, 1, kBlack));
    ASSERT_TRUE(tiny);
    EXPECT_EQ(*tiny, "");
}

TEST(Ocr, PagesOfTextBecomeLinesWithoutBlankOnes) {
    // Spaces are cut at a line's end but kept at its start, as in " two"; the page's first line
    // loses them there too. A line with just a form feed counts as blank.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"  one  \n\n two\n\n", "one\n two"},
        {"a\r\n\f\nb \t", "a\nb"},
        {" \n \n", ""},
    };
    for (const auto& [page, lines] : cases) EXPECT_EQ(join_lines(page), lines) << page;
}

TEST(Ocr, PreparationFlattensInvertsAndEnlarges) {
    // One clear and one half-covered pixel, doubled to 4 x 2: index 2 falls in the second pixel's
    // part of the top row, index 4 starts the second row. Black at alpha 128 over white gives 255
    // - 128 = 127.
    RgbaImage picture = RgbaImage::filled(2, 1, kClear);
    *picture.at(1, 0) = 0;  // black half transparent pixel
    picture.at(1, 0)[3] = 128;
    auto grey = prepare_picture(picture);
    ASSERT_EQ(grey.width, 4u);
    ASSERT_EQ(grey.height, 2u);
    EXPECT_EQ(grey.resolution, 192);
    EXPECT_EQ(grey.pixels[0], 255);  // transparent reads as paper
    EXPECT_EQ(grey.pixels[2], 127);  // half-covered black on white
    EXPECT_EQ(grey.pixels[4], 255);

    auto dark = prepare_picture(RgbaImage::filled(3, 3, kDark));
    EXPECT_GT(dark.pixels[0], 200);  // mostly dark: inverted to dark-on-light

    // Doubled while neither side is over 2000 pixels.
    struct Size {
        std::uint32_t w, h, prepared_w, prepared_h;
        int resolution;
    };
    // The limit is inclusive and holds for each side: 2000 becomes 4000 at resolution 192, while
    // 2001 on either side keeps its size and 96.
    const Size sizes[] = {
        {2000, 10, 4000, 20, 192}, {10, 2000, 20, 4000, 192}, {2001, 10, 2001, 10, 96},
        {10, 2001, 10, 2001, 96},  {2500, 10, 2500, 10, 96},
    };
    for (const Size& c : sizes) {
        const auto prepared = prepare_picture(RgbaImage::filled(c.w, c.h, kWhite));
        EXPECT_EQ(prepared.width, c.prepared_w) << c.w << "x" << c.h;
        EXPECT_EQ(prepared.height, c.prepared_h) << c.w << "x" << c.h;
        EXPECT_EQ(prepared.resolution, c.resolution) << c.w << "x" << c.h;
    }
}

TEST(OcrLanguages, ChoosesInstalledUserLanguagesPlusEnglish) {
    test_support::TempDir folder;
    // The files are left empty: the choice rests on their names.
    for (const char* name : {"eng", "deu", "chi_tra", "fra"}) std::ofstream(folder / (std::string(name) + ".traineddata"));
    // Entries keep their order and eng comes last, once: "fr_FR:de" gives fra+deu+eng. Empty
    // entries, C, POSIX and languages without a pack add nothing.
    const struct {
        const char* language;
        const char* lang;
        const char* chosen;
    } cases[] = {
        {"", "", "eng"},
        {"", "de_DE.UTF-8", "deu+eng"},
        {"fr_FR:de", "en_US.UTF-8", "fra+deu+eng"},
        {"zh_TW", "C", "chi_tra+eng"},
        {"pt_BR:it", "ru_RU.UTF-8", "eng"},  // not installed
        {"deu", "", "deu+eng"},
        {"::", "POSIX", "eng"},
    };
    for (const auto& c : cases) {
        auto chosen = choose_languages(c.language, c.lang, folder.path());
        ASSERT_TRUE(chosen) << c.language << " " << c.lang;
        EXPECT_EQ(*chosen, c.chosen) << c.language << " " << c.lang;
    }
    test_support::TempDir empty;
    auto none = choose_languages("", "de_DE.UTF-8", empty.path());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().full(), "No OCR language pack is installed");
    EXPECT_EQ(tessdata_folder("/x"), "/x");
    EXPECT_EQ(tessdata_folder(""), "/usr/share/tesseract-ocr/5/tessdata");
}

TEST(OcrWorker, EmptyLanguageFolderIsTheErrorOfTheJob) {
    test_support::TempDir empty;
    const char* old = std::getenv("TESSDATA_PREFIX");
    // Copied, because the pointer from getenv may not survive the setenv below.
    std::string saved = old ? old : "";
    ::setenv("TESSDATA_PREFIX", empty.path().c_str(), 1);
    auto [sender, receiver] = channel<OcrResult>();
    {
        // The variable has to stay set until the worker is gone, since this worker loads the
        // engine for itself. It is put back before the asserts, which leave the test when they
        // fail.
        OcrWorker worker;
        worker.submit({text_picture({"text"}, kWhite, kInk), std::move(sender), {}});
    }
    if (old) ::setenv("TESSDATA_PREFIX", saved.c_str(), 1);
    else ::unsetenv("TESSDATA_PREFIX");
    auto result = receiver.recv();
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().full(), "OCR failed: No OCR language pack is installed");
}

TEST(OcrWorker, OneResultAndWakePerJobSkippingJobsNobodyWaitsFor) {
    auto loads = std::make_shared<int>(0);
    auto seen = std::make_shared<std::vector<std::uint32_t>>();
    auto wakes = std::make_shared<int>(0);
    Waker waker([wakes](std::chrono::milliseconds) { ++*wakes; });
    auto first = channel<OcrResult>();
    auto dropped = channel<OcrResult>();
    auto failing = channel<OcrResult>();
    {
        // Counts engine loads and notes each picture's width, which tells the jobs apart: 1
        // succeeds, 2 has lost its receiver, 3 fails.
        OcrWorker worker([loads, seen]() -> Result<Recognizer> {
            ++*loads;
            return Recognizer([seen](const RgbaImage& p) -> Result<std::string> {
                seen->push_back(p.width);
                if (p.width == 3) return fail("bad picture");
                std::string text = "w";
                text += std::to_string(p.width);
                return text;
            });
        });
        // The receiver goes before any job is submitted, so the worker cannot reach that job while
        // someone still waits for it.
        dropped.receiver = Receiver<OcrResult>();
        worker.submit({RgbaImage::filled(1, 1), std::move(first.sender), waker});
        worker.submit({RgbaImage::filled(2, 1), std::move(dropped.sender), waker});
        worker.submit({RgbaImage::filled(3, 1), std::move(failing.sender), waker});
    }
    EXPECT_EQ(*loads, 1);
    // Width 2 is neither read nor woken for; the failing job still gets its wake, hence two.
    EXPECT_EQ(*seen, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(*wakes, 2);
    auto a = first.receiver.recv();
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, "w1");
    EXPECT_FALSE(first.receiver.recv());  // exactly one result
    auto c = failing.receiver.recv();
    ASSERT_TRUE(c && !*c);
    EXPECT_EQ(c->error().full(), "OCR failed: bad picture");
}

}  // namespace
}  // namespace kivo::ocr
