# Installation of the man page, and the Debian package (cpack -G DEB).
# Included by the top-level CMakeLists.txt after the program's install rule.

# --- man page: doc/glyphpad.6 into section 6, compressed when gzip is there ---
set(GLYPHPAD_MAN_PAGE ${PROJECT_SOURCE_DIR}/doc/glyphpad.6)
set(GLYPHPAD_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man6)
find_program(GLYPHPAD_GZIP gzip)
if(GLYPHPAD_GZIP)
  set(glyphpad_man_build_dir ${PROJECT_BINARY_DIR}/doc)
  set(glyphpad_man_gz ${glyphpad_man_build_dir}/glyphpad.6.gz)
  # -n: no name or time stamp in the archive, so that builds are reproducible.
  add_custom_command(
    OUTPUT ${glyphpad_man_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${glyphpad_man_build_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${GLYPHPAD_MAN_PAGE} ${glyphpad_man_build_dir}/glyphpad.6
    COMMAND ${GLYPHPAD_GZIP} -9 -n -f ${glyphpad_man_build_dir}/glyphpad.6
    DEPENDS ${GLYPHPAD_MAN_PAGE}
    COMMENT "Compressing the man page"
    VERBATIM)
  add_custom_target(glyphpad_man ALL DEPENDS ${glyphpad_man_gz})
  install(FILES ${glyphpad_man_gz} DESTINATION ${GLYPHPAD_MAN_DIR})
else()
  message(STATUS "glyphpad: gzip not found: the man page is installed uncompressed")
  install(FILES ${GLYPHPAD_MAN_PAGE} DESTINATION ${GLYPHPAD_MAN_DIR})
endif()

# --- Debian package ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glyphpad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "GlyphPad developers")
set(CPACK_PACKAGE_CONTACT "GlyphPad developers <glyphpad@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen keyboard toy for small children")
# One line of the package's long description per string, as dpkg shows them.
set(glyphpad_description_lines
  "GlyphPad turns a Linux terminal into a keyboard toy for a small child."
  "Every key pressed appears as one huge character made of full blocks,"
  "thirty of them filling the 80x25 screen from the top left, and sounds"
  "a short low tone whose pitch rises with the character. Mashing keys"
  "cannot stop it: only the break key (Ctrl+backslash) does.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${glyphpad_description_lines})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME glyphpad)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "GlyphPad developers <glyphpad@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The shared-library dependencies come from dpkg-shlibdeps (dpkg-dev), which
# CPack runs through `file`; without them, a plain list stands in.
find_program(GLYPHPAD_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(GLYPHPAD_FILE file)
if(GLYPHPAD_DPKG_SHLIBDEPS AND GLYPHPAD_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "glyphpad: dpkg-shlibdeps (dpkg-dev) or file not found: "
                 "the package's dependencies are not computed")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(glyphpad_depends "libc6, libgcc-s1, libstdc++6")
  if(ALSA_FOUND)
    string(APPEND glyphpad_depends ", libasound2")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${glyphpad_depends}")
endif()

set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")

include(CPack)
