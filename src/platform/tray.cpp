#include "platform/tray.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"
#include "platform/desktop.hpp"
#include "platform/folders.hpp"
#include "platform/menu_shortcut.hpp"
#include "platform/tray_indicator.hpp"

namespace kivo::platform {

namespace fs = std::filesystem;

namespace {

// The indicator takes its picture from a file: a fresh PNG in the private
// temporary folder, made exclusively and readable by us alone.
Result<fs::path> write_icon_file(const RgbaImage& icon) {
    if (icon.empty() || icon.pixels.size() != std::size_t(icon.width) * icon.height * 4)
        return fail("the tray picture has the wrong size");
    auto png = encode_png(icon);
    if (!png) return fail(png.error());
    auto folder = temp_dir();
    if (!folder) return fail("no temporary folder for the tray picture");
    static std::atomic<unsigned> serial{0};
    const fs::path path = *folder / (std::string(kTrayPicturePrefix) + std::to_string(serial++) + ".png");
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return std::unexpected(errno_error("creating " + path.string(), errno));
    const auto* data = png->data();
    std::size_t left = png->size();
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            ::unlink(path.c_str());
            return std::unexpected(errno_error("writing " + path.string(), err));
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return path;
}

struct Activation {
    std::shared_ptr<TrayIcon::ActivateHandler> handler;
    std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
    const auto* activation = static_cast<const Activation*>(data);
    (*activation->handler)(activation->id);
}

void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

class AppIndicatorTray final : public TrayIcon {
public:
    AppIndicatorTray(fs::path icon_file, ActivateHandler on_activate)
        : icon_file_(std::move(icon_file)), handler_(std::make_shared<ActivateHandler>(std::move(on_activate))) {}

    // The indicator and its menu are hidden, not freed: their D-Bus work
    // finishes asynchronously on the desktop thread and would then touch freed
    // objects. A tray icon lives as long as the program anyway.
    ~AppIndicatorTray() override {
        desktop().call([this] {
            if (indicator_) app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
        });
        std::error_code ignored;
        fs::remove(icon_file_, ignored);
    }

    // On the desktop thread.
    void build(const TrayContents& contents) {
        menu_ = gtk_menu_new();
        g_object_ref_sink(menu_);
        // The shortcuts the items show, in GTK's column for them; the group
        // is on no window, so they never act: the global hot keys do.
        shortcuts_ = gtk_accel_group_new();
        gtk_menu_set_accel_group(GTK_MENU(menu_), shortcuts_);
        for (const TrayMenuItem& item : contents.items) {
            GtkWidget* widget = item.separator ? gtk_separator_menu_item_new() : new_item(item.id);
            items_.push_back({widget, item.id});
            if (!item.separator) show_label(items_.back(), item.label);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
        }
        gtk_widget_show_all(menu_);
        // The icon by its absolute path, without an icon theme path: the
        // library's fallback reads past the end of the theme's search path
        // when one is set.
        indicator_ = new_tray_indicator("kivo", icon_file_.c_str());
        app_indicator_set_title(indicator_, contents.tooltip.c_str());
        app_indicator_set_label(indicator_, contents.title.c_str(), "");
        app_indicator_set_menu(indicator_, GTK_MENU(menu_));
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    }

    void set_item_label(std::size_t index, const std::string& label) override {
        desktop().run([this, index, label] {
            if (index >= items_.size() || GTK_IS_SEPARATOR_MENU_ITEM(items_[index].widget)) return;
            // The exported menu takes an item's keys when they are added or
            // changed, but keeps them when they are only removed: an item
            // whose keys go away is made anew in its place.
            if (items_[index].shortcut && !menu_shortcut(label)) renew(index);
            show_label(items_[index], label);
        });
    }

    void set_title(const std::string& title) override {
        desktop().run([this, title] { app_indicator_set_label(indicator_, title.c_str(), ""); });
    }

    std::string item_label(std::size_t index) const override {
        return desktop().call([this, index]() -> std::string {
            if (index >= items_.size()) return {};
            return items_[index].text;
        });
    }

    void activate(std::size_t index) override {
        desktop().call([this, index] {
            if (index < items_.size()) gtk_menu_item_activate(GTK_MENU_ITEM(items_[index].widget));
        });
    }

private:
    struct Item {
        GtkWidget* widget = nullptr;
        std::string id;
        std::string text;  // as given, its shortcut included
        std::optional<MenuShortcut> shortcut;
    };

    GtkWidget* new_item(const std::string& id) {
        GtkWidget* widget = gtk_menu_item_new_with_label("");
        g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate), new Activation{handler_, id},
                              free_activation, GConnectFlags(0));
        return widget;
    }

    // Puts a fresh item, without keys, in the place of item `index`.
    void renew(std::size_t index) {
        Item& item = items_[index];
        drop_shortcut(item);
        gtk_widget_destroy(item.widget);
        item.widget = new_item(item.id);
        gtk_menu_shell_insert(GTK_MENU_SHELL(menu_), item.widget, int(index));
        gtk_widget_show(item.widget);
    }

    // The label, and its shortcut in the menu's shortcut column.
    void show_label(Item& item, const std::string& text) {
        drop_shortcut(item);
        item.text = text;
        item.shortcut = menu_shortcut(text);
        gtk_menu_item_set_label(GTK_MENU_ITEM(item.widget), item.shortcut ? item.shortcut->label.c_str() : text.c_str());
        if (item.shortcut)
            gtk_widget_add_accelerator(item.widget, "activate", shortcuts_, item.shortcut->key,
                                       GdkModifierType(item.shortcut->modifiers), GTK_ACCEL_VISIBLE);
    }

    void drop_shortcut(Item& item) {
        if (item.shortcut)
            gtk_widget_remove_accelerator(item.widget, shortcuts_, item.shortcut->key,
                                          GdkModifierType(item.shortcut->modifiers));
        item.shortcut.reset();
    }

    fs::path icon_file_;
    std::shared_ptr<ActivateHandler> handler_;
    // Desktop thread only.
    GtkWidget* menu_ = nullptr;
    GtkAccelGroup* shortcuts_ = nullptr;
    std::vector<Item> items_;
    AppIndicator* indicator_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayContents contents, ActivateHandler on_activate) {
    auto icon_file = write_icon_file(contents.icon);
    if (!icon_file) return fail(icon_file.error());
    auto tray = std::make_unique<AppIndicatorTray>(std::move(*icon_file), std::move(on_activate));
    // Built on the desktop thread without waiting for it (GTK may still be
    // starting); every later call on the icon is queued behind the build, the
    // destructor's too, so the icon outlives it. Without desktop services
    // nothing is built and the icon does nothing.
    desktop().run([icon = tray.get(), contents = std::move(contents)] { icon->build(contents); });
    return std::unique_ptr<TrayIcon>(std::move(tray));
}

}  // namespace kivo::platform
