# Third-party libraries, all from Debian packages. Each becomes PkgConfig::<NAME>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)

set(KIVO_PKGS
  IMGUI=imgui GLFW=glfw3 GL=gl FREETYPE=freetype2
  X11=x11 XCB=xcb XCBXKB=xcb-xkb XEXT=xext XTST=xtst XRANDR=xrandr XI=xi XFIXES=xfixes XKBX11=xkbcommon-x11
  CAIRO=cairo FRIBIDI=fribidi
  PNG=libpng JPEG=libjpeg WEBP=libwebp TIFF=libtiff-4 GIF=libgif
  X264=x264 AVCODEC=libavcodec AVUTIL=libavutil
  TESSERACT=tesseract SPDLOG=spdlog FMT=fmt CRYPTO=libcrypto
  GTK=gtk+-3.0 APPINDICATOR=ayatana-appindicator3-0.1 GIO=gio-2.0)

foreach(entry IN LISTS KIVO_PKGS)
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 var)
  list(GET pair 1 module)
  pkg_check_modules(${var} REQUIRED IMPORTED_TARGET GLOBAL ${module})
endforeach()


# libimgui.a carries the FreeType font builder; its users need FreeType after it.
target_link_libraries(PkgConfig::IMGUI INTERFACE PkgConfig::FREETYPE)
