#include "platform/tray_indicator.hpp"

#include <gtk/gtk.h>

// Without a StatusNotifier host the library falls back to a GtkStatusIcon on
// the XEmbed tray. Its own fallback names the icon right after making it, and
// GtkStatusIcon renames a shown icon by taking its window down and making a
// new one. The old window's size request is still counted as unanswered,
// so the answers to the new window's request thaw its drawing once too
// often, and the tray's map of it then fails GDK's check
// ("gdk_window_thaw_toplevel_updates: assertion … failed"). Ours leaves the
// name as GTK gives it (the program's), so the window is made once.

namespace kivo::platform {

namespace {

struct KivoIndicator {
    AppIndicator parent;
};

struct KivoIndicatorClass {
    AppIndicatorClass parent_class;
};

// GtkStatusIcon and gtk_menu_popup are deprecated, yet they are GTK's only
// icon on an XEmbed tray and its matching menu placement.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// "popup-menu" and, with the current event's time, "activate": either click
// opens the menu, as the library's own fallback does.
void popup_menu(GtkStatusIcon* icon, guint button, guint32 time, gpointer indicator) {
    GtkMenu* menu = app_indicator_get_menu(APP_INDICATOR(indicator));
    if (menu != nullptr) gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void on_activate(GtkStatusIcon* icon, gpointer indicator) {
    popup_menu(icon, 1, gtk_get_current_event_time(), indicator);
}

void show_for_status(AppIndicator* indicator, GtkStatusIcon* icon) {
    gtk_status_icon_set_visible(icon, app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE);
}

void on_new_status(AppIndicator* indicator, const gchar*, gpointer icon) {
    show_for_status(indicator, GTK_STATUS_ICON(icon));
}

GtkStatusIcon* make_status_icon(AppIndicator* indicator) {
    GtkStatusIcon* icon = gtk_status_icon_new_from_file(app_indicator_get_icon(indicator));
    gtk_status_icon_set_title(icon, app_indicator_get_title(indicator));
    g_signal_connect(icon, "activate", G_CALLBACK(on_activate), indicator);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(popup_menu), indicator);
    g_signal_connect(indicator, "new-status", G_CALLBACK(on_new_status), icon);
    show_for_status(indicator, icon);
    return icon;
}

// A StatusNotifier host appeared, or the indicator goes: the library hands
// the icon back for good.
void drop_status_icon(AppIndicator* indicator, GtkStatusIcon* icon) {
    g_signal_handlers_disconnect_by_data(indicator, icon);
    g_signal_handlers_disconnect_by_data(icon, indicator);
    gtk_status_icon_set_visible(icon, FALSE);
    g_object_unref(icon);
}

G_GNUC_END_IGNORE_DEPRECATIONS

G_DEFINE_TYPE(KivoIndicator, kivo_indicator, APP_INDICATOR_TYPE)

void kivo_indicator_init(KivoIndicator*) {}

void kivo_indicator_class_init(KivoIndicatorClass* klass) {
    AppIndicatorClass* indicator_class = APP_INDICATOR_CLASS(klass);
    indicator_class->fallback = make_status_icon;
    indicator_class->unfallback = drop_status_icon;
}

}  // namespace

AppIndicator* new_tray_indicator(const char* id, const char* icon_file) {
    return APP_INDICATOR(g_object_new(kivo_indicator_get_type(), "id", id, "category", "ApplicationStatus",
                                      "icon-name", icon_file, nullptr));
}

}  // namespace kivo::platform
