# Builds the program's fonts from packages (npm and Debian's fonts-noto-core)
# with cmake/build_fonts.py and embeds them. No font file lives in the tree.

set(KIVO_FONT_PYTHON /usr/bin/python3)

function(kivo_builtin_font_sources out_var)
  if(NOT EXISTS ${KIVO_FONT_PYTHON})
    message(FATAL_ERROR "building the fonts needs Debian's ${KIVO_FONT_PYTHON} (package python3)")
  endif()
  execute_process(COMMAND ${KIVO_FONT_PYTHON} -c "import fontTools.subset, fontTools.varLib.instancer, brotli"
                  RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
  if(missing)
    message(FATAL_ERROR "building the fonts needs fontTools and brotli for ${KIVO_FONT_PYTHON} "
                        "(Debian packages python3-fonttools and python3-brotli)")
  endif()
  find_program(KIVO_NPM npm)
  if(NOT KIVO_NPM)
    message(FATAL_ERROR "building the fonts needs npm to fetch the Ubuntu and Material Symbols font packages")
  endif()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/font-files)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/font_data.cpp)
  set(files ubuntu-regular ubuntu-medium ubuntu-bold noto-sans-hebrew icons-rounded keys-a keys-b)
  list(TRANSFORM files PREPEND ${out}/)
  list(TRANSFORM files APPEND .ttf)
  set(script ${CMAKE_SOURCE_DIR}/cmake/build_fonts.py)
  add_custom_command(
    OUTPUT ${cpp} ${files}
    COMMAND ${CMAKE_COMMAND} -E env PATH=$ENV{PATH}
            ${KIVO_FONT_PYTHON} ${script} --cache ${CMAKE_BINARY_DIR}/font-cache --out ${out} --cpp ${cpp}
    DEPENDS ${script}
    COMMENT "Building the built-in fonts"
    VERBATIM)
  # The generated file pulls the fonts in with .incbin, which the compiler's
  # dependency scan cannot see.
  set_source_files_properties(${cpp} PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${files}")
  set(${out_var} ${cpp} PARENT_SCOPE)
endfunction()
