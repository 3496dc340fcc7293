# What `cmake --install` puts under the prefix, and `cpack -G DEB` packs: the
# program, its menu entry, the guide file type, and the icons the program
# draws itself.

include(GNUInstallDirs)

# The hicolor sizes desktops look for, from panel icons to the menu's large view.
set(KIVO_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(KIVO_ICON_DIR ${CMAKE_BINARY_DIR}/icons)

# Drawn whenever the program is linked, so that any build of `kivo` can be
# installed. Leak checking is off: a sanitizer build would otherwise fail its
# own link step over a library's start-up allocations.
set(icon_commands)
set(icon_files)
foreach(size IN LISTS KIVO_ICON_SIZES)
  set(file ${KIVO_ICON_DIR}/${size}x${size}/kivo.png)
  list(APPEND icon_files ${file})
  list(APPEND icon_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIVO_ICON_DIR}/${size}x${size}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:kivo> --write-icon ${file} ${size})
endforeach()
add_custom_command(TARGET kivo POST_BUILD ${icon_commands}
  BYPRODUCTS ${icon_files}
  COMMENT "Drawing the program icon at ${KIVO_ICON_SIZES} pixels"
  VERBATIM)

install(TARGETS kivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kivo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kivo-guide.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME kivo.xml)
foreach(size IN LISTS KIVO_ICON_SIZES)
  install(FILES ${KIVO_ICON_DIR}/${size}x${size}/kivo.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The Debian package: the same files under /usr, its Depends worked out by
# dpkg-shlibdeps from the libraries the program links.
set(KIVO_PACKAGE_MAINTAINER "The Kivo developers <kivo@kivo.app>" CACHE STRING "The Debian package's Maintainer field")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivo)
set(CPACK_PACKAGE_VENDOR Kivo)
set(CPACK_PACKAGE_CONTACT "${KIVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screenshots, screen recordings and step-by-step guides")
set(CPACK_PACKAGE_DESCRIPTION
  "Kivo takes region, window and full-screen screenshots, scrolling captures,\n"
  "MP4 and GIF recordings and the text of a region on X11 desktops. It marks\n"
  "pictures up in an annotation editor, trims recordings, records guides that\n"
  "export as one web page, and keeps every capture in a library.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KIVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kivo.app)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Text recognition reads its English model from this package at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS tesseract-ocr-eng)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
