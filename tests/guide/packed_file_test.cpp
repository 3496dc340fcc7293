#include <gtest/gtest.h>

#include "guide/packed_file.hpp"
#include "guide_fixtures.hpp"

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

}  // namespace
}  // namespace kivo::guide
