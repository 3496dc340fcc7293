#pragma once
// The desktop's animation switch (GTK's gtk-enable-animations, which follows
// XSETTINGS Gtk/EnableAnimations).

#include <optional>

namespace kivo::platform {

// None when it cannot be read (no desktop services).
std::optional<bool> client_area_animations();

}  // namespace kivo::platform
