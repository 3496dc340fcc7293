/*
 * Asks GTK, on the desktop thread, whether animations are enabled, and answers nothing where there
 * is no default settings object.
 */
#include "platform/animations.hpp"

#include <gtk/gtk.h>

#include "platform/desktop.hpp"

namespace kivo::platform {

std::optional<bool> client_area_animations() {
    return desktop().call([]() -> std::optional<bool> {
        GtkSettings* settings = gtk_settings_get_default();
        if (!settings) return std::nullopt;
        // Set beforehand, since g_object_get leaves it untouched when it cannot read the property.
        gboolean enabled = TRUE;
        g_object_get(settings, "gtk-enable-animations", &enabled, nullptr);
        return enabled != FALSE;
    });
}

}  // namespace kivo::platform
