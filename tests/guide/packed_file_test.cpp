#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "editor/child_peak.hpp"
#include "guide/packed_file.hpp"
#include "guide_fixtures.hpp"
#include "test_support/resident_peak.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::guide {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes header() { return Bytes(kPackedFirstLine.begin(), kPackedFirstLine.end()); }

Bytes with_entry(Bytes out, std::string_view name, std::string_view data) {
    put_entry(out, name, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    return out;
}

Bytes plus(Bytes out, std::initializer_list<std::uint8_t> more) {
    out.insert(out.end(), more);
    return out;
}

std::string data_of(const PackedEntries& e, const char* name) {
    auto it = e.find(name);
    return it == e.end() ? "<none>" : std::string(it->second.begin(), it->second.end());
}

TEST(PackedFile, ContainerTable) {
    const Bytes one = with_entry(header(), "guide.json", "{}");
    Bytes version_two = one;
    version_two[11] = '2';
    Bytes name_past_end = plus(header(), {10, 0, 0, 0, 'g'});
    Bytes data_past_end = with_entry(header(), "a.png", "12345");
    data_past_end.pop_back();
    Bytes huge_length = plus(header(), {1, 0, 0, 0, 'a', 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
    const std::string n255(255, 'n');
    const std::string n256(256, 'n');
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;  // empty: read
        std::size_t entries = 0;
    };
    const Case cases[] = {
        {"first line only", header(), "", 0},
        {"short", Bytes{'K', 'I', 'V', 'O'}, "this isn't a Kivo guide file"},
        {"other version", version_two, "this isn't a Kivo guide file"},
        {"one stray byte", plus(one, {1}), "", 1},
        {"three stray bytes", plus(one, {1, 2, 3}), "", 1},
        {"four stray bytes start an entry", plus(one, {1, 0, 0, 0}), "the guide file is cut short"},
        {"255-byte name", with_entry(header(), n255, "x"), "", 1},
        {"256-byte name", with_entry(header(), n256, "x"), "the guide file is damaged: an entry name of 256 bytes"},
        {"name past the end", name_past_end, "the guide file is cut short"},
        {"data past the end", data_past_end, "the guide file is cut short"},
        {"length beyond any file", huge_length, "the guide file is cut short"},
        {"length missing", plus(header(), {1, 0, 0, 0, 'a', 1, 0}), "the guide file is cut short"},
        {"not UTF-8", with_entry(header(), "\xff.png", ""), "the guide file is damaged: an entry name is not UTF-8"},
        // Names are looked up only as "guide.json" gives them, and checked there.
        {"climbing name", with_entry(one, "../x.png", ""), "", 2},
        {"absolute name", with_entry(one, "/etc/passwd", ""), "", 2},
        {"NUL in a name", with_entry(one, std::string_view("a\0b.png", 7), ""), "", 2},
    };
    for (const Case& c : cases) {
        auto entries = unpack_guide_file(c.bytes);
        if (!c.error.empty()) {
            ASSERT_FALSE(entries) << c.what;
            EXPECT_EQ(entries.error().full(), c.error) << c.what;
        } else {
            ASSERT_TRUE(entries) << c.what << ": " << entries.error().full();
            EXPECT_EQ(entries->size(), c.entries) << c.what;
        }
    }
}

TEST(PackedFile, LaterEntryOfANameWins) {
    const Bytes bytes = with_entry(with_entry(with_entry(header(), "guide.json", "first"), "x.png", "p"),
                                   "guide.json", "second");
    auto entries = unpack_guide_file(bytes);
    ASSERT_TRUE(entries);
    EXPECT_EQ(data_of(*entries, "guide.json"), "second");
    EXPECT_EQ(data_of(*entries, "x.png"), "p");
}

TEST(PackedFile, RoundTripIsByteForByte) {
    const GuideDoc doc = test::three_step_guide();
    auto packed = pack_guide_file(doc);
    ASSERT_TRUE(packed);
    auto entries = unpack_guide_file(*packed);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);  // guide.json and two pictures
    const std::string json = data_of(*entries, "guide.json");
    EXPECT_EQ(json.find('\n'), std::string::npos);

    auto back = read_packed_guide(*packed);
    ASSERT_TRUE(back) << back.error().full();
    EXPECT_EQ(back->steps[0].shot, back->steps[1].shot);  // made once
    auto again = pack_guide_file(*back);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *packed);
    EXPECT_EQ(*GuideFile::from_guide(*back).to_json_pretty(), *GuideFile::from_guide(doc).to_json_pretty());
}

TEST(PackedFile, ReadingRefusesWhatCannotBeOpened) {
    const GuideDoc doc = test::three_step_guide();
    const std::string json = *GuideFile::from_guide(doc).to_json_compact();
    const std::string missing = shot_file_name(doc.steps[0].shot->hash);
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    };
    const Case cases[] = {
        {"no entries", header(), "the guide file has no guide in it"},
        {"no guide.json", with_entry(header(), "a.png", "x"), "the guide file has no guide in it"},
        {"bad json", with_entry(header(), "guide.json", "{"), "reading the guide"},
        {"picture without entry", with_entry(header(), "guide.json", json),
         "screenshot " + missing + " is missing: not in the file"},
        {"picture not a PNG", with_entry(with_entry(header(), "guide.json", json), missing, "nope"),
         "reading a screenshot"},
    };
    for (const Case& c : cases) {
        auto read = read_packed_guide(c.bytes);
        ASSERT_FALSE(read) << c.what;
        EXPECT_TRUE(read.error().full().starts_with(c.error)) << c.what << ": " << read.error().full();
    }
}

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// `count` steps with a picture each of about `mib` MiB: a real small PNG
// followed by filler told apart by the step, made cheaply (its header is all
// that is read until a picture is decoded, and an export never decodes).
GuideDoc big_picture_guide(std::size_t count, std::size_t mib) {
    const Bytes small = *encode_png(RgbaImage::filled(8, 8, 0xff336699u), 1);
    GuideDoc doc;
    doc.title = "Big pictures";
    for (std::size_t i = 0; i < count; ++i) {
        Bytes png = small;
        png.resize(small.size() + (mib << 20), std::uint8_t(i * 29 + 1));
        doc.steps.push_back(test::make_step(*Shot::from_png(std::move(png)), "step " + std::to_string(i)));
    }
    return doc;
}

// The file's pieces go out as they are made: each picture's bytes from where
// the guide keeps them, never copied into a buffer of the packer's own.
TEST(PackedFileWriting, PicturesGoOutFromWhereTheGuideKeepsThem) {
    const GuideDoc doc = big_picture_guide(5, 1);
    std::vector<std::span<const std::byte>> pieces;
    Bytes joined;
    ASSERT_TRUE(pack_guide_entries(doc, [&](std::span<const std::byte> piece) -> Result<void> {
        pieces.push_back(piece);
        const auto* data = reinterpret_cast<const std::uint8_t*>(piece.data());
        joined.insert(joined.end(), data, data + piece.size());
        return {};
    }));
    std::size_t pictures = 0;
    for (const auto& piece : pieces) {
        if (piece.size() < (1u << 20)) continue;
        const auto* data = reinterpret_cast<const std::uint8_t*>(piece.data());
        const bool own = std::any_of(doc.steps.begin(), doc.steps.end(), [&](const GuideStep& s) {
            return data == s.shot->png.data() && piece.size() == s.shot->png.size();
        });
        EXPECT_TRUE(own) << "a picture of " << piece.size() << " bytes was copied before it went out";
        ++pictures;
    }
    EXPECT_EQ(pictures, 5u);
    auto back = read_packed_guide(joined);
    ASSERT_TRUE(back) << back.error().full();
    ASSERT_EQ(back->steps.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(back->steps[i].shot->hash, doc.steps[i].shot->hash);
}

class ExportingGuideFiles : public ::testing::Test {
protected:
    ExportingGuideFiles() { fs::create_directory(folder); }

    // The target, the part file a write goes through, or any other leftover.
    std::vector<fs::path> files_in_dir() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
        return out;
    }

    test_support::TempDir dir;  // beside the folder: what a child tells
    const fs::path folder = dir / "exports";
    const fs::path target = folder / "shared.kivoguide";
};

TEST_F(ExportingGuideFiles, TheFileIsThePackedGuide) {
    const GuideDoc doc = test::three_step_guide();
    std::vector<std::size_t> asked;
    ASSERT_TRUE(write_guide_file(target, doc, [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 2u);
        asked.push_back(done);
        return true;
    }));
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1}));
    const Bytes packed = *pack_guide_file(doc);
    EXPECT_EQ(read_all(target), std::string(packed.begin(), packed.end()));
    EXPECT_EQ(files_in_dir(), std::vector<fs::path>{"shared.kivoguide"});
}

// Stopped half-way, the export leaves nothing under the name, or the older
// file there as it was, and no part file.
TEST_F(ExportingGuideFiles, AStoppedExportLeavesNoFile) {
    const GuideDoc doc = big_picture_guide(4, 1);
    const auto stop_at_two = [](std::size_t done, std::size_t) { return done < 2; };
    for (const bool older : {false, true}) {
        if (older) std::ofstream(target) << "older";
        auto written = write_guide_file(target, doc, stop_at_two);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().full(), "the save was stopped");
        if (older) {
            EXPECT_EQ(read_all(target), "older");
            EXPECT_EQ(files_in_dir(), std::vector<fs::path>{"shared.kivoguide"});
        } else {
            EXPECT_TRUE(files_in_dir().empty());
        }
    }
}

// A write the system refuses part-way (here: a file size limit of 2 MiB for
// a guide of 4 MiB, in a child) fails the export and leaves nothing behind.
TEST_F(ExportingGuideFiles, AFailedWriteLeavesNoFile) {
    const GuideDoc doc = big_picture_guide(4, 1);
    const fs::path told = dir / "error";
    const auto run = ::kivo::editor::testing::run_in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2u << 20, 2u << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto written = write_guide_file(target, doc);
        std::ofstream(told) << (written ? std::string("written") : written.error().full());
    });
    EXPECT_TRUE(run.finished);
    const std::string error = read_all(told);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_TRUE(files_in_dir().empty());
}

// Exporting a long guide holds no more than a few pieces of the file at once:
// 48 pictures of 4 MiB (192 MiB, as an export built in memory would hold on
// top of the guide) grow the peak by far less. Measured in a child, whose
// peak is set back once the guide is made.
TEST_F(ExportingGuideFiles, ALongGuideExportsWithinABoundedPeak) {
    constexpr long kBoundMib = 64;
    const fs::path grown = dir / "grown";
    const auto run = ::kivo::editor::testing::run_in_child([&] {
        const GuideDoc doc = big_picture_guide(48, 4);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = test_support::resident_peak_kib();
        const bool written = write_guide_file(target, doc).has_value();
        std::ofstream(grown) << (written ? (test_support::resident_peak_kib() - before) / 1024 : -1);
    });
    EXPECT_TRUE(run.finished);
    const std::string mib = read_all(grown);
    ASSERT_FALSE(mib.empty());
    EXPECT_GE(std::stol(mib), 0) << "the export failed";
    EXPECT_LT(std::stol(mib), kBoundMib);
    EXPECT_GT(fs::file_size(target), 192u << 20);
}

}  // namespace
}  // namespace kivo::guide
