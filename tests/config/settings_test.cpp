/*
 * Pins how the settings are turned into JSON, read back, and kept on disk. from_json is strict and
 * gives one error for the whole text, while load falls back to defaults member by member, or
 * altogether when the text cannot be parsed, and moves the old file aside first. save must either
 * replace settings.json completely or leave it as it was. The fixture steers all of this through
 * environment variables, which belong to the whole process, so each test starts by setting them
 * again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "config/settings.hpp"
#include "test_support/files.hpp"
#include "test_support/log_capture.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::config {
namespace {

using test_support::read_text;
using test_support::TempDir;

// Every test gets its own HOME and XDG folders.
class SettingsTest : public ::testing::Test {
protected:
    // Runs before each test, which also repairs what an earlier one did to the environment, such
    // as unsetting HOME. XDG_PICTURES_DIR is removed so that the default save folder follows from
    // HOME and not from the desktop of whoever runs the tests.
    void SetUp() override {
        setenv("HOME", (home_.path()).c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
        unsetenv("XDG_PICTURES_DIR");
    }
    // Reads the variable on each call, so file(), bak() and tmp() follow a test that points
    // XDG_CONFIG_HOME elsewhere. The variable must be set: a path cannot be built from the null
    // that getenv gives otherwise.
    std::filesystem::path folder() const { return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Kivo"; }
    std::filesystem::path file() const { return folder() / "settings.json"; }
    std::filesystem::path bak() const { return folder() / "settings.json.bak"; }
    std::filesystem::path tmp() const { return folder() / "settings.json.tmp"; }
    // Creates the folders first, since load does not. Binary mode keeps the bytes as given, and
    // the stream is a temporary, so the text is flushed and the file closed before the next
    // statement reads it.
    void write(const std::filesystem::path& p, std::string_view text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Each test runs on a new fixture object and so has a folder of its own; no settings file
    // carries over.
    TempDir home_;
};

TEST_F(SettingsTest, Defaults) {
    const Settings s = default_settings();
    EXPECT_EQ(s.save_dir, home_.path() / "Pictures" / "Kivo");
    EXPECT_EQ(s.image_format, ImageFormat::Png);
    EXPECT_TRUE(s.copy_after_capture);
    EXPECT_TRUE(s.open_editor_after_capture);
    EXPECT_TRUE(s.focus_after_capture);
    EXPECT_EQ(s.delay_secs, 0u);
    EXPECT_EQ(s.video_format, VideoFormat::Mp4);
    EXPECT_EQ(s.video_fps, 15u);
    EXPECT_EQ(s.video_max_width, 1920u);
    EXPECT_EQ(s.gif_quality, GifQuality::Balanced);
    EXPECT_TRUE(s.highlight_cursor);
    EXPECT_TRUE(s.launch_at_login);
    EXPECT_FALSE(s.permissions_prompt_shown);
    EXPECT_FALSE(s.screen_access_probed);
    EXPECT_EQ(s.shortcuts, default_shortcuts());
    EXPECT_EQ(s.shortcuts.size(), 7u);
    EXPECT_EQ(s.shortcuts.at(CaptureAction::Color), "control+alt+KeyP");
    EXPECT_EQ(s.guide, GuideSettings{});
    EXPECT_EQ(s.guide.style, guide::Style{});
    EXPECT_TRUE(s.guide.record_typing);
    EXPECT_TRUE(s.guide.typed_text_in_captions);
    EXPECT_TRUE(s.guide.record_keys);
    EXPECT_TRUE(s.check_for_updates);
    EXPECT_FALSE(s.dismissed_update);
    EXPECT_FALSE(s.editor_tool);
}

// With neither variable set, the save folder is relative to the working directory, and there is no
// settings path at all. folder() must not be called here.
TEST_F(SettingsTest, DefaultSaveFolderWithoutAnyUserFolder) {
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(default_save_dir(), std::filesystem::path(".") / "Kivo");
    EXPECT_FALSE(settings_path());
}

TEST_F(SettingsTest, DefaultsWriteAllNineteenMembers) {
    Settings s = default_settings();
    // Fixed, because the default lies in the temporary folder, whose name would not match the
    // literal text below.
    s.save_dir = "/data/Kivo";
    auto text = s.to_json();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              R"({"save_dir":"/data/Kivo","image_format":"Png","copy_after_capture":true,)"
              R"("open_editor_after_capture":true,"focus_after_capture":true,"delay_secs":0,)"
              R"("video_format":"Mp4","video_fps":15,"video_max_width":1920,"gif_quality":"Balanced",)"
              R"("highlight_cursor":true,"launch_at_login":true,"permissions_prompt_shown":false,)"
              R"("screen_access_probed":false,"shortcuts":{"Image":"control+alt+KeyC",)"
              R"("FullScreen":"control+alt+KeyF","Video":"control+alt+KeyR","Scroll":"control+alt+KeyS",)"
              R"("Guide":"control+alt+KeyG","Text":"control+alt+KeyT","Color":"control+alt+KeyP"},)"
              R"("guide":{"style":{"marker":"ring","color":[255,94,98],"size":"medium","seconds":4.0,)"
              R"("autoplay":true,"loop":false,"theme":"auto","branding":true,"quality":"balanced"},)"
              R"("record_typing":true,"typed_text_in_captions":true,"record_keys":true},)"
              R"("check_for_updates":true,"dismissed_update":null,"editor_tool":null})");
    // The same members in the same order, indented by two spaces, with each array element on its
    // own line. The 30 and 23 are the lengths of the expected head and tail; the tail shows that
    // no newline follows the last brace.
    auto pretty = s.to_json_pretty();
    ASSERT_TRUE(pretty);
    EXPECT_EQ(pretty->substr(0, 30), "{\n  \"save_dir\": \"/data/Kivo\",\n");
    EXPECT_NE(pretty->find("  \"guide\": {\n    \"style\": {\n      \"marker\": \"ring\",\n      \"color\": [\n"
                           "        255,\n        94,\n        98\n      ],\n"),
              std::string::npos);
    EXPECT_EQ(pretty->substr(pretty->size() - 23), "  \"editor_tool\": null\n}");
}

// Each case starts from the defaults and applies only what the text should change. Unknown keys
// are skipped, and keys are case-sensitive, so "Save_dir" changes nothing. An array is read by
// position and may stop early: ["/x"] sets only the first member, and the guide can be given the
// same way.
TEST_F(SettingsTest, AcceptedTexts) {
    const Settings d = default_settings();
    struct Case {
        const char* text;
        void (*change)(Settings&);
    };
    // A shortcuts object replaces the whole map and is not merged with the defaults: {} leaves no
    // shortcut, and {"Image":""} leaves just that one. Within this map a repeated key is accepted
    // and the last value wins, unlike a repeated member of the settings, which is refused.
    const Case cases[] = {
        {"{}", [](Settings&) {}},
        {"[]", [](Settings&) {}},
        {R"({"Save_dir":"/elsewhere"})", [](Settings&) {}},
        {R"({"notes":{"a":[1,{"b":null}]},"video_fps":30})", [](Settings& s) { s.video_fps = 30; }},
        {R"({"image_format":{"Jpeg":null}})", [](Settings& s) { s.image_format = ImageFormat::Jpeg; }},
        {R"({"dismissed_update":null})", [](Settings&) {}},
        {R"({"dismissed_update":"0.5.0","editor_tool":"Arrow"})",
         [](Settings& s) { s.dismissed_update = "0.5.0"; s.editor_tool = "Arrow"; }},
        {R"({"shortcuts":{}})", [](Settings& s) { s.shortcuts.clear(); }},
        {R"({"shortcuts":{"Image":""}})", [](Settings& s) { s.shortcuts = {{CaptureAction::Image, ""}}; }},
        {R"({"shortcuts":{"Text":"a","Text":"b"}})", [](Settings& s) { s.shortcuts = {{CaptureAction::Text, "b"}}; }},
        {R"(["/x"])", [](Settings& s) { s.save_dir = "/x"; }},
        {R"(["/x","Jpeg",false])",
         [](Settings& s) { s.save_dir = "/x"; s.image_format = ImageFormat::Jpeg; s.copy_after_capture = false; }},
        {R"({"guide":{}})", [](Settings&) {}},
        {R"({"guide":{"record_keys":false}})", [](Settings& s) { s.guide.record_keys = false; }},
        {R"({"guide":[{"marker":"dot"}]})", [](Settings& s) { s.guide.style.marker = guide::MarkerKind::Dot; }},
        {R"({"delay_secs":4294967295,"gif_quality":"High","video_format":"Gif"})",
         [](Settings& s) { s.delay_secs = 4294967295u; s.gif_quality = GifQuality::High; s.video_format = VideoFormat::Gif; }},
    };
    for (const auto& c : cases) {
        auto s = Settings::from_json(c.text);
        ASSERT_TRUE(s) << c.text << ": " << s.error().text();
        Settings expected = d;
        c.change(expected);
        EXPECT_EQ(*s, expected) << c.text;
    }
    // An emptied map has to be written as empty. If it were left out, the next load would bring
    // the default shortcuts back.
    auto empty_map = Settings::from_json(R"({"shortcuts":{}})");
    EXPECT_NE(empty_map->to_json()->find(R"("shortcuts":{},)"), std::string::npos);
    auto only_image = Settings::from_json(R"({"shortcuts":{"Image":""}})");
    EXPECT_NE(only_image->to_json()->find(R"("shortcuts":{"Image":""},)"), std::string::npos);
}

// The texts are compared whole, position included. The column mostly names the last character
// read: in {"delay_secs":-1} the value takes columns 15 and 16, so the error says 16. A repeated
// member is reported at the end of its second key, before its value is looked at.
TEST_F(SettingsTest, RefusedTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"delay_secs":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 16"},
        {R"({"delay_secs":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 24"},
        {R"({"delay_secs":2.5})", "invalid type: floating point `2.5`, expected u32 at line 1 column 17"},
        {R"({"delay_secs":"3"})", "invalid type: string \"3\", expected u32 at line 1 column 17"},
        {R"({"image_format":"png"})", "unknown variant `png`, expected `Png` or `Jpeg` at line 1 column 21"},
        {R"({"highlight_cursor":null})", "invalid type: null, expected a boolean at line 1 column 24"},
        {R"({"shortcuts":{"Foo":"x"}})", "unknown variant `Foo`, expected one of `Image`, `FullScreen`, `Video`, `Scroll`, `Guide`, `Text`, `Color` at line 1 column 19"},
        {R"({"shortcuts":{"Image":null}})", "invalid type: null, expected a string at line 1 column 26"},
        {R"({"shortcuts":["x"]})", "invalid type: sequence, expected a map at line 1 column 13"},
        {R"({"save_dir":"/a","save_dir":"/b"})", "duplicate field `save_dir` at line 1 column 27"},
        {R"({"save_dir":""})", "the save folder cannot be empty at line 1 column 15"},
        {R"({"save_dir":"Pictures/Kivo"})", "the save folder must be an absolute path at line 1 column 28"},
        {R"(["./Kivo"])", "the save folder must be an absolute path at line 1 column 10"},
        {R"({"save_dir":"/"})", "the save folder cannot be the root folder at line 1 column 16"},
        {R"({"save_dir":"//."})", "the save folder cannot be the root folder at line 1 column 18"},
        {R"({"save_dir":"/tmp/.."})", "the save folder cannot be the root folder at line 1 column 22"},
        {R"({"save_dir":"/home/me\u0000/etc"})", "a path cannot hold a NUL character at line 1 column 33"},
        {R"({"guide":{"style":null}})", "invalid type: null, expected struct Style at line 1 column 22"},
        {R"({"guide":{"record_typing":true,"record_typing":true}})", "duplicate field `record_typing` at line 1 column 46"},
        {R"({"guide":5})", "invalid type: integer `5`, expected struct GuideSettings at line 1 column 10"},
        {R"({"dismissed_update":5})", "invalid type: integer `5`, expected a string at line 1 column 21"},
        {R"("settings")", "invalid type: string \"settings\", expected struct Settings at line 1 column 10"},
        {R"(["/x","Png",true,true,true,0,"Mp4",15,1920,"Balanced",true,true,false,false,{},{},true,null,null,1])",
         "trailing characters at line 1 column 98"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} {}", "trailing characters at line 1 column 4"},
    };
    // The save folder is judged by where it leads, so "//." and "/tmp/.." count as the root folder
    // too. The NUL is written as a JSON escape, so the C string is not cut short and the character
    // first exists after parsing.
    for (const auto& [text, error] : cases) {
        auto s = Settings::from_json(text);
        ASSERT_FALSE(s) << text;
        EXPECT_EQ(s.error().text(), error) << text;
    }
}

// The bytes FF and FE occur in no UTF-8 text, so the path has no JSON form. save() then gives up
// before it creates settings.json, rather than writing a shortened or altered folder.
TEST_F(SettingsTest, NotUtf8SaveFolderIsNotWritten) {
    Settings s = default_settings();
    s.save_dir = std::filesystem::path("/tmp/\xFF\xFE");
    auto text = s.to_json();
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().text(), "path contains invalid UTF-8 characters");
    s.save();
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SettingsTest, NonFiniteSecondsAreNeverWritten) {
    Settings s = default_settings();
    // JSON has no NaN. A null in its place would not read back as a number, so the default of 4.0
    // is written, and load gives the same.
    s.guide.style.seconds = std::numeric_limits<float>::quiet_NaN();
    s.save();
    const std::string text = read_text(file());
    EXPECT_EQ(text.find("null,\n      \"autoplay\""), std::string::npos);
    EXPECT_NE(text.find("\"seconds\": 4.0"), std::string::npos);
    EXPECT_EQ(Settings::load().guide.style.seconds, 4.0f);
}

// Reading must leave no trace: after load not even the folder exists. The first save creates it,
// and the temporary file is gone once settings.json is in place.
TEST_F(SettingsTest, FirstStartUsesDefaultsAndTheFirstSaveCreatesTheFile) {
    const Settings loaded = Settings::load();
    EXPECT_EQ(loaded, default_settings());
    EXPECT_FALSE(std::filesystem::exists(bak()));
    EXPECT_FALSE(std::filesystem::exists(file().parent_path()));
    loaded.save();
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_FALSE(std::filesystem::exists(tmp()));
    const std::string text = read_text(file());
    EXPECT_EQ(text, *loaded.to_json_pretty());
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(Settings::load(), loaded);
}

TEST_F(SettingsTest, SavingTwiceGivesIdenticalBytes) {
    Settings s = default_settings();
    s.delay_secs = 5;
    s.editor_tool = "Blur";
    // 0.1 has no exact binary form, so this catches a float written with too few digits to read
    // back as the same value, or with digits that change from one save to the next.
    s.guide.style.seconds = 0.1f;
    s.save();
    const std::string first = read_text(file());
    Settings::load().save();
    EXPECT_EQ(read_text(file()), first);
    EXPECT_EQ(Settings::load(), s);
}

// Valid JSON with every member missing is not damage: load fills in the defaults in memory, but
// neither rewrites the file nor sets it aside.
TEST_F(SettingsTest, ObjectWithNothingInItStaysInPlace) {
    write(file(), "{}");
    EXPECT_EQ(Settings::load(), default_settings());
    EXPECT_EQ(read_text(file()), "{}");
    EXPECT_FALSE(std::filesystem::exists(bak()));
}

TEST_F(SettingsTest, DamagedFilesAreMovedAsideAndDefaultsUsed) {
    // Most of these cannot be parsed at all. The negative delay can, but its only member is wrong,
    // so the outcome is the same: all defaults, and the file moved aside.
    const char* damaged[] = {"", "   \n", "\xEF\xBB\xBF{}", "{} trailing", R"({"delay_secs":-1})", "{\"video_fps\":"};
    for (const char* text : damaged) {
        write(file(), text);
        Settings s = Settings::load();
        EXPECT_EQ(s, default_settings()) << text;
        EXPECT_FALSE(std::filesystem::exists(file())) << text;
        ASSERT_TRUE(std::filesystem::exists(bak())) << text;
        EXPECT_EQ(read_text(bak()), text);
        // The next save writes the defaults and leaves the set-aside file alone.
        s.save();
        EXPECT_EQ(read_text(file()), *default_settings().to_json_pretty());
        EXPECT_EQ(read_text(bak()), text);
        // Removed so that the existence check of the next round speaks for its own text and not
        // for this one.
        std::filesystem::remove(bak());
    }
}

// load keeps each member it can read, at any depth: a wrong guide.style.size costs neither
// guide.style.loop nor the rest of the guide. The log names the members that fell back by their
// dotted paths.
TEST_F(SettingsTest, AWrongValueFallsBackAloneAndTheFileIsKeptAside) {
    struct Case {
        const char* text;
        void (*expect)(Settings&);  // the defaults changed as the readable members say
        const char* defaulted;
    };
    // A few results are less obvious. With delay_secs given as 3 and then 4, neither is taken and
    // the default 0 stays. A null shortcut is dropped from the map without its default returning,
    // so only Video remains. The unknown "later" is not reported. The names do not follow the
    // order in which members are written: editor_tool, the last of those, comes before
    // video_format.
    const Case cases[] = {
        {R"({"delay_secs": -1, "image_format": "Jpeg", "launch_at_login": false})",
         [](Settings& s) { s.image_format = ImageFormat::Jpeg, s.launch_at_login = false; }, "delay_secs"},
        {R"({"guide": {"record_keys": "no", "record_typing": false}, "video_fps": 30})",
         [](Settings& s) { s.guide.record_typing = false, s.video_fps = 30; }, "guide.record_keys"},
        {R"({"guide": {"style": {"size": "Huge", "loop": true}}, "highlight_cursor": false})",
         [](Settings& s) { s.guide.style.loop = true, s.highlight_cursor = false; }, "guide.style.size"},
        {R"({"shortcuts": {"Image": null, "Video": ""}, "check_for_updates": false})",
         [](Settings& s) { s.shortcuts = {{CaptureAction::Video, ""}}, s.check_for_updates = false; },
         "shortcuts.Image"},
        {R"({"delay_secs": 3, "delay_secs": 4, "gif_quality": "High"})",
         [](Settings& s) { s.gif_quality = GifQuality::High; }, "delay_secs"},
        {R"({"later": [1, {"a": 2.5}], "delay_secs": 2.5, "video_max_width": 1280, "save_dir": "relative"})",
         [](Settings& s) { s.video_max_width = 1280; }, "delay_secs, save_dir"},
        {R"({"editor_tool": 5, "dismissed_update": "2.0.1", "video_format": "Avi", "copy_after_capture": false})",
         [](Settings& s) { s.dismissed_update = "2.0.1", s.copy_after_capture = false; },
         "editor_tool, video_format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew in each round, so the log holds only the lines of this case.
        test_support::LogCapture log("kivo::config");
        write(file(), c.text);
        Settings expected = default_settings();
        c.expect(expected);
        EXPECT_EQ(Settings::load(), expected);
        // The next save would write defaults over the wrong values: the file is kept as it was.
        EXPECT_EQ(read_text(bak()), c.text);
        EXPECT_THAT(log.text(), testing::HasSubstr("settings partly unreadable ("));
        EXPECT_THAT(log.text(), testing::HasSubstr(std::string("; defaults used for ") + c.defaulted +
                                                   ", old file kept as settings.json.bak\n"));
        std::filesystem::remove(bak());
    }
}

// The newest damaged file always gets the plain .bak name, and the one it displaces moves to the
// next free number. The first text goes to .bak, then to .1 when the second arrives; the second
// goes to .2 when the third does. So .1 is the oldest, and nothing is overwritten.
TEST_F(SettingsTest, BadStartsInARowKeepEverySetAsideFile) {
    test_support::LogCapture log("kivo::config");
    for (const char* text : {"good once, then cut {", "the second damage", "the third"}) {
        write(file(), text);
        EXPECT_EQ(Settings::load(), default_settings());
    }
    EXPECT_EQ(read_text(bak()), "the third");
    EXPECT_EQ(read_text(bak().string() + ".1"), "good once, then cut {");
    EXPECT_EQ(read_text(bak().string() + ".2"), "the second damage");
    EXPECT_THAT(log.text(), testing::HasSubstr("old file kept as settings.json.bak\n"));
}

TEST_F(SettingsTest, AFailedMoveAsideIsReportedWithItsCause) {
    // A folder so deep that "settings.json" still has a path but "settings.json.bak" does not.
    std::filesystem::path config = home_.path();
    // Linux takes paths of up to 4095 bytes. "/Kivo/settings.json" has 19, so the folder gets 4074
    // and the file's path 4093, which fits. Adding ".bak" makes 4097, which does not.
    const std::size_t wanted = 4095 - std::string("/Kivo/settings.json").size() - 2;
    while (config.string().size() + 200 < wanted) config /= std::string(199, 'd');
    // Fills the remainder exactly, less one for the slash. The loop adds 200 bytes at a time, so
    // this last name stays under the 255 allowed for a single one.
    config /= std::string(wanted - config.string().size() - 1, 'e');
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    write(file(), "damaged");
    test_support::LogCapture log("kivo::config");
    EXPECT_EQ(Settings::load(), default_settings());
    EXPECT_THAT(log.text(), testing::HasSubstr("old file not kept: moving "));
    EXPECT_THAT(log.text(), testing::HasSubstr(": File name too long"));
    // When the move fails, the damaged file stays where it was, so its content is still there.
    EXPECT_EQ(read_text(file()), "damaged");
}

// A folder fails to read for every user, whereas removed read permission would not stop root. It
// is moved aside whole, with what is in it, which frees the name for the regular file that save
// writes.
TEST_F(SettingsTest, UnreadableFileIsMovedAside) {
    // A folder where the file should be cannot be read as one.
    std::filesystem::create_directories(file() / "inside");
    Settings s = Settings::load();
    EXPECT_EQ(s, default_settings());
    EXPECT_TRUE(std::filesystem::is_directory(bak() / "inside"));
    s.save();
    EXPECT_TRUE(std::filesystem::is_regular_file(file()));
    EXPECT_TRUE(std::filesystem::is_directory(bak() / "inside"));
}

// Stands for a save that was cut off earlier. The new save succeeds although settings.json.tmp is
// taken, and leaves that file's content alone, so it does not write through that name.
TEST_F(SettingsTest, ALeftoverTemporaryFileNeitherBlocksNorJoinsASave) {
    write(tmp(), "half a settings fi");
    Settings s = default_settings();
    s.launch_at_login = false;
    s.save();
    EXPECT_EQ(read_text(tmp()), "half a settings fi");
    EXPECT_FALSE(Settings::load().launch_at_login);
}

TEST_F(SettingsTest, ASaveFailingPartWayLeavesTheFileAsItWas) {
    Settings s = default_settings();
    s.save();
    const std::string before = read_text(file());
    // In a child whose files may not grow past 100 bytes: the write stops part-way.
    auto save_with_little_room = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Going past the limit normally kills the process with SIGXFSZ; with the signal ignored,
        // the write fails with an error that save can report. Both limits apply to this process
        // from here on, which is why it runs in a child.
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Differs from the saved value, so a file that was replaced after all could not equal the
        // earlier text.
        s.video_fps = 60;
        s.save();
        const auto entries = std::distance(std::filesystem::directory_iterator(file().parent_path()),
                                           std::filesystem::directory_iterator());
        // One entry means that settings.json is alone in the folder and the partly written
        // temporary file was removed. The result leaves as the exit code, because a failed
        // expectation in the child would not reach the parent.
        std::_Exit(read_text(file()) == before && entries == 1 ? 0 : 1);
    };
    // Runs the lambda in a child process and matches the pattern against what the child wrote to
    // standard error, so the report of the failed write is checked along with the exit code.
    EXPECT_EXIT(save_with_little_room(),
        testing::ExitedWithCode(0), "failed to save settings: writing");
}

}  // namespace
}  // namespace kivo::config
