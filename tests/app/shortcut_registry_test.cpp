#include <gtest/gtest.h>

#include <set>

#include "app/shortcut_registry.hpp"
#include "wake_count.hpp"

namespace kivo::app {
namespace {

using config::CaptureAction;

// Grabs whatever is asked except the combinations "other clients" hold.
class FakeHotkeys final : public platform::GlobalHotkeys {
public:
    struct Log {
        std::set<std::string> taken_by_others;  // canonical texts
        std::set<std::uint32_t> grabbed;
        std::set<std::uint32_t> wanted;  // asked for and not let go, grabbed or not
        bool display_lost = false;
    };
    explicit FakeHotkeys(std::shared_ptr<Log> log) : log_(std::move(log)) {}

    bool grab(std::uint32_t id, platform::HotkeyModifiers m, std::string_view key) override {
        shortcuts::HotKey hotkey{m.shift, m.control, m.alt, m.super, std::string(key)};
        EXPECT_EQ(hotkey.id(), id);
        log_->wanted.insert(id);
        if (log_->taken_by_others.contains(shortcuts::canonical_text(hotkey))) return false;
        return log_->grabbed.insert(id).second;
    }
    void ungrab(std::uint32_t id) override {
        log_->grabbed.erase(id);
        log_->wanted.erase(id);
    }
    std::set<std::uint32_t> not_held() override {
        if (log_->display_lost) return {};  // as the real one, whose thread has ended
        std::set<std::uint32_t> ids;
        for (std::uint32_t id : log_->wanted)
            if (!log_->grabbed.contains(id)) ids.insert(id);
        return ids;
    }
    bool connected() const override { return !log_->display_lost; }

private:
    std::shared_ptr<Log> log_;
};

std::uint32_t id_of(std::string_view text) { return shortcuts::parse_hotkey(text)->id(); }

class ShortcutRegistryTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeHotkeys::Log> log_ = std::make_shared<FakeHotkeys::Log>();
    ShortcutRegistry registry_{std::make_unique<FakeHotkeys>(log_), std::make_shared<HotkeyCommandMap>()};
    Channel<AppCommand> channel_ = channel<AppCommand>();
    TrayAndMenus menus_{build_menus(), nullptr};

    std::string label(std::size_t entry) const {
        return menus_.menus().entry(menus_.menus().capture_menu_entries[entry]).label;
    }
};

TEST_F(ShortcutRegistryTest, DefaultsRegisterAndLabelEveryCaptureItem) {
    const auto failures = apply_shortcuts(registry_, menus_, config::default_shortcuts());
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(log_->grabbed.size(), 7u);
    EXPECT_EQ(label(0), "Capture Image    Ctrl+Alt+C");
    EXPECT_EQ(label(6), "Pick Color    Ctrl+Alt+P");
    EXPECT_EQ(label(8), "Capture Full Screen    Ctrl+Alt+F");

    std::lock_guard lock(registry_.command_map()->mutex);
    EXPECT_EQ(registry_.command_map()->commands.at(id_of("control+alt+KeyC")), AppCommand::CaptureImage);
    EXPECT_EQ(registry_.command_map()->commands.at(id_of("control+alt+KeyF")), AppCommand::CaptureFullScreen);
    EXPECT_EQ(registry_.command_map()->commands.at(id_of("control+alt+KeyP")), AppCommand::CaptureColor);
}

// A shortcut another program holds is listed, kept as unavailable, and its
// menu items offer no keys that would do nothing.
TEST_F(ShortcutRegistryTest, FailuresAreListedInActionOrderAndNamedWithoutKeys) {
    log_->taken_by_others = {"control+alt+KeyR", "control+alt+KeyC"};
    config::Shortcuts map = config::default_shortcuts();
    map[CaptureAction::Scroll] = "";                           // cleared: no failure, no keys
    map[CaptureAction::Text] = "control+alt+KeyG";            // same keys as Guide: refused
    map[CaptureAction::Color] = "control+alt+Nonsense";       // names no key: no shortcut
    const auto failures = apply_shortcuts(registry_, menus_, map);
    EXPECT_EQ(failures, (std::vector<std::string>{"Capture image (Ctrl+Alt+C)", "Record video (Ctrl+Alt+R)",
                                                  "Grab text (Ctrl+Alt+G)"}));
    EXPECT_EQ(label(0), "Capture Image");
    EXPECT_EQ(label(7), "Capture Image");
    EXPECT_EQ(label(2), "Record Video");
    EXPECT_EQ(label(5), "Grab Text");
    EXPECT_EQ(label(1), "Capture Full Screen    Ctrl+Alt+F");
    EXPECT_EQ(label(3), "Scrolling Capture");
    EXPECT_EQ(label(10), "Scrolling Capture");
    EXPECT_EQ(label(6), "Pick Color");
    EXPECT_EQ(log_->grabbed, (std::set{id_of("control+alt+KeyF"), id_of("control+alt+KeyG")}));
    for (CaptureAction action : config::kAllCaptureActions) {
        const bool refused =
            action == CaptureAction::Image || action == CaptureAction::Video || action == CaptureAction::Text;
        EXPECT_EQ(registry_.unavailable().contains(action), refused) << int(action);
    }
    // Kept while a recording has every shortcut let go; gone once the keys are free.
    registry_.unregister_all();
    EXPECT_TRUE(registry_.unavailable().contains(CaptureAction::Image));
    log_->taken_by_others.clear();
    apply_shortcuts(registry_, menus_, map);
    EXPECT_FALSE(registry_.unavailable().contains(CaptureAction::Image));
    EXPECT_FALSE(registry_.unavailable().contains(CaptureAction::Video));
    EXPECT_TRUE(registry_.unavailable().contains(CaptureAction::Text));
    EXPECT_EQ(label(0), "Capture Image    Ctrl+Alt+C");

    EXPECT_EQ(startup_shortcut_notice(failures),
              "Shortcut unavailable: Capture image (Ctrl+Alt+C), Record video (Ctrl+Alt+R), Grab text (Ctrl+Alt+G)");
    EXPECT_EQ(shortcut_result_notice(failures, "ignored"),
              "Couldn't register (used by another app?): Capture image (Ctrl+Alt+C), Record video (Ctrl+Alt+R), "
              "Grab text (Ctrl+Alt+G)");
}

TEST_F(ShortcutRegistryTest, UnregisterEmptiesTheMapAndReapplyReplacesIt) {
    apply_shortcuts(registry_, menus_, config::default_shortcuts());
    registry_.unregister_all();
    EXPECT_TRUE(log_->grabbed.empty());
    EXPECT_TRUE(registry_.command_map()->commands.empty());

    config::Shortcuts map = config::default_shortcuts();
    map[CaptureAction::Text] = "shift+control+KeyT";
    apply_shortcuts(registry_, menus_, map);
    EXPECT_EQ(log_->grabbed.size(), 7u);
    EXPECT_FALSE(log_->grabbed.contains(id_of("control+alt+KeyT")));
    EXPECT_EQ(label(5), "Grab Text    Ctrl+Shift+T");
}

TEST_F(ShortcutRegistryTest, HandlerSendsOnlyPressesOfMappedKeys) {
    apply_shortcuts(registry_, menus_, config::default_shortcuts());
    WakeCount wakes;
    HotkeyContext hotkey_context{CommandSender(channel_.sender, wakes.waker()), registry_.command_map()};
    on_hotkey_event(hotkey_context, id_of("control+alt+KeyC"), true);
    on_hotkey_event(hotkey_context, id_of("control+alt+KeyC"), false);
    on_hotkey_event(hotkey_context, id_of("control+alt+KeyQ"), true);
    on_hotkey_event(hotkey_context, id_of("control+alt+KeyR"), true);
    EXPECT_EQ(channel_.receiver.try_recv(), AppCommand::CaptureImage);
    EXPECT_EQ(channel_.receiver.try_recv(), AppCommand::CaptureVideo);
    EXPECT_FALSE(channel_.receiver.try_recv().has_value());
    EXPECT_EQ(wakes.take(), 2);
}

// A change of layout moved Ctrl+Alt+R onto keys another program holds and
// freed Ctrl+Alt+C, refused at registration: the marks follow, and a press of
// the freed keys starts its action. A second action on keys already taken
// stays refused. A refused combination stays wanted (a later layout may free
// it) only until the shortcuts are registered anew.
TEST_F(ShortcutRegistryTest, MarksFollowTheKeysALayoutChangeLeavesHeld) {
    log_->taken_by_others = {"control+alt+KeyC"};
    config::Shortcuts shortcuts = config::default_shortcuts();
    shortcuts[CaptureAction::Text] = "control+alt+KeyG";  // Guide's keys
    apply_shortcuts(registry_, menus_, shortcuts);
    ASSERT_TRUE(registry_.unavailable().contains(CaptureAction::Image));
    EXPECT_FALSE(registry_.follow_held_keys()) << "nothing changed";

    log_->grabbed.erase(id_of("control+alt+KeyR"));
    log_->grabbed.insert(id_of("control+alt+KeyC"));
    EXPECT_TRUE(registry_.follow_held_keys());
    for (CaptureAction action : config::kAllCaptureActions)
        EXPECT_EQ(registry_.unavailable().contains(action),
                  action == CaptureAction::Video || action == CaptureAction::Text)
            << int(action);
    EXPECT_FALSE(registry_.follow_held_keys()) << "asked again, the same";
    WakeCount wakes;
    on_hotkey_event({CommandSender(channel_.sender, wakes.waker()), registry_.command_map()},
                    id_of("control+alt+KeyC"), true);
    EXPECT_EQ(channel_.receiver.try_recv(), AppCommand::CaptureImage);

    // Without the display nothing is held, and nothing can say so: the marks stay.
    log_->display_lost = true;
    EXPECT_FALSE(registry_.follow_held_keys());
    EXPECT_TRUE(registry_.unavailable().contains(CaptureAction::Video));
    log_->display_lost = false;

    // While a Settings row records, nothing is registered: the marks stay.
    registry_.unregister_all();
    EXPECT_TRUE(log_->wanted.empty()) << "a refused combination was left wanted";
    EXPECT_FALSE(registry_.follow_held_keys());
    EXPECT_TRUE(registry_.unavailable().contains(CaptureAction::Video));

    shortcuts[CaptureAction::Image] = "control+alt+KeyI";
    shortcuts[CaptureAction::Text] = "control+alt+KeyT";
    apply_shortcuts(registry_, menus_, shortcuts);
    EXPECT_FALSE(log_->wanted.contains(id_of("control+alt+KeyC")));
    EXPECT_TRUE(registry_.unavailable().empty());
}

// Without global shortcuts every capture item, tray and menu bar alike, is
// named without keys that would do nothing.
TEST(ShortcutRegistryAbsent, RegistersNothingAndNamesNoKeys) {
    ShortcutRegistry registry;
    TrayAndMenus menus{build_menus(), nullptr};
    EXPECT_TRUE(apply_shortcuts(registry, menus, config::default_shortcuts()).empty());
    const Menus& m = menus.menus();
    ASSERT_EQ(m.capture_menu_entries.size(), 14u);
    for (const CaptureMenuEntry& entry : m.capture_menu_entries)
        EXPECT_EQ(m.entry(entry).label, config::info(entry.action).menu_title);
    EXPECT_EQ(m.tray[0].label, "Capture Image");
    // Not one of them works: each is shown as such, a cleared one has none to show.
    config::Shortcuts map = config::default_shortcuts();
    map[CaptureAction::Scroll] = "";
    EXPECT_TRUE(apply_shortcuts(registry, menus, map).empty());
    for (CaptureAction action : config::kAllCaptureActions)
        EXPECT_EQ(registry.unavailable().contains(action), action != CaptureAction::Scroll) << int(action);
}

TEST(ShortcutNotices, SayWhatChanged) {
    config::Shortcuts map = config::default_shortcuts();
    map[CaptureAction::Text] = "shift+control+KeyT";
    map[CaptureAction::Scroll] = "";
    EXPECT_EQ(shortcut_changed_notice(CaptureAction::Text, map), "Grab text is now Ctrl+Shift+T");
    EXPECT_EQ(shortcut_changed_notice(CaptureAction::Scroll, map), "Scrolling capture has no shortcut now");
    EXPECT_EQ(shortcut_result_notice({}, "Grab text is now Ctrl+Shift+T"), "Grab text is now Ctrl+Shift+T");
    EXPECT_EQ(startup_shortcut_notice({}), std::nullopt);
}

}  // namespace
}  // namespace kivo::app
