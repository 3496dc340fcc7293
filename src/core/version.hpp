#pragma once

#include <string_view>

namespace kivo {

// The program's version, as the crash log, the update check and the About window give it.
inline constexpr std::string_view kVersion = "0.4.15";

// The product's web site, linked from every guide page.
inline constexpr std::string_view kSiteAddress = "https://kivo.app";

}  // namespace kivo
