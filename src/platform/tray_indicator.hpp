#pragma once
// The tray indicator object: libayatana-appindicator's, with our own icon for
// a tray that knows only XEmbed (no StatusNotifier host on the session bus).

#include <libayatana-appindicator/app-indicator.h>

namespace kivo::platform {

// As app_indicator_new(id, icon_file, APPLICATION_STATUS). Desktop thread only.
AppIndicator* new_tray_indicator(const char* id, const char* icon_file);

}  // namespace kivo::platform
