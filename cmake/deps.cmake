# Third-party libraries, all from Debian packages. Each becomes PkgConfig::<NAME>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)

set(KIVO_PKGS
  IMGUI=imgui GLFW=glfw3 GL=gl FREETYPE=freetype2
  X11=x11 XCB=xcb XCBXKB=xcb-xkb XEXT=xext XTST=xtst XRANDR=xrandr XI=xi XFIXES=xfixes XCURSOR=xcursor XKBX11=xkbcommon-x11 XDAMAGE=xdamage
  CAIRO=cairo FRIBIDI=fribidi
  PNG=libpng DEFLATE=libdeflate JPEG=libjpeg WEBP=libwebp TIFF=libtiff-4 GIF=libgif
  X264=x264 AVCODEC=libavcodec AVUTIL=libavutil
  TESSERACT=tesseract SPDLOG=spdlog FMT=fmt CRYPTO=libcrypto CURL=libcurl
  GTK=gtk+-3.0 APPINDICATOR=ayatana-appindicator3-0.1 GIO=gio-2.0)

foreach(entry IN LISTS KIVO_PKGS)
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 var)
  list(GET pair 1 module)
  pkg_check_modules(${var} REQUIRED IMPORTED_TARGET GLOBAL ${module})
endforeach()

# libimgui.a carries the FreeType font builder, so FreeType must come after it on
# every link line. As a plain path in PkgConfig::IMGUI it carries no dependency
# and CMake may place FreeType first; as an imported library of its own it does.
get_target_property(imgui_libs PkgConfig::IMGUI INTERFACE_LINK_LIBRARIES)
list(FILTER imgui_libs INCLUDE REGEX "/libimgui\\.a$")
list(LENGTH imgui_libs imgui_archive_count)
if(NOT imgui_archive_count EQUAL 1)
  message(FATAL_ERROR "expected one libimgui.a from pkg-config imgui, found: ${imgui_libs}")
endif()
add_library(kivo_imgui_archive STATIC IMPORTED GLOBAL)
set_target_properties(kivo_imgui_archive PROPERTIES
  IMPORTED_LOCATION "${imgui_libs}"
  INTERFACE_LINK_LIBRARIES PkgConfig::FREETYPE)
get_target_property(imgui_interface PkgConfig::IMGUI INTERFACE_LINK_LIBRARIES)
list(TRANSFORM imgui_interface REPLACE "^${imgui_libs}$" kivo_imgui_archive)
set_target_properties(PkgConfig::IMGUI PROPERTIES INTERFACE_LINK_LIBRARIES "${imgui_interface}")
