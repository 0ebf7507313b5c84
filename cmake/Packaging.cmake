# Installation of the man pages and the package's documents, the desktop
# files, and the Debian package (cpack -G DEB). Included at the very end of the
# top-level CMakeLists.txt, after every program's target and install rule.
#
# The package is built from a configuration in the Debian layout (see
# InstallLayout.cmake):
#   cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DGLYPHPAD_DEB_LAYOUT=ON -DGLYPHPAD_TESTS=OFF
#   cmake --build build/package && (cd build/package && cpack -G DEB)

# The package's maintainer, also named in its changelog and copyright file.
set(GLYPHPAD_MAINTAINER "GlyphPad developers <maintainers@glyphpad.org>")

include(${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCopyright.cmake)

set(glyphpad_doc_build_dir ${PROJECT_BINARY_DIR}/doc)
find_program(GLYPHPAD_GZIP gzip)
if(GLYPHPAD_DEB_LAYOUT AND NOT GLYPHPAD_GZIP)
  message(FATAL_ERROR "glyphpad: the Debian layout needs gzip for the man pages and the changelog")
endif()

# Compresses a file into the build tree at build time, as Debian wants man
# pages and changelogs: -9, and -n for no name or time stamp in the archive,
# so that builds are reproducible.
function(glyphpad_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${GLYPHPAD_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}")
endfunction()

# --- man pages: doc/glyphpad.6 into section 6; glyphpad-window, glyphpad-session and glyphpad-session-keys share it ---
set(GLYPHPAD_MAN_PAGE ${PROJECT_SOURCE_DIR}/doc/glyphpad.6)
set(GLYPHPAD_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man6)
file(MAKE_DIRECTORY ${glyphpad_doc_build_dir})
if(GLYPHPAD_GZIP)
  set(glyphpad_man_page_installed ${glyphpad_doc_build_dir}/glyphpad.6.gz)
  glyphpad_gzip(${GLYPHPAD_MAN_PAGE} ${glyphpad_man_page_installed})
  add_custom_target(glyphpad_man ALL DEPENDS ${glyphpad_man_page_installed})
else()
  message(STATUS "glyphpad: gzip not found: the man page is installed uncompressed")
  set(glyphpad_man_page_installed ${GLYPHPAD_MAN_PAGE})
endif()
install(FILES ${glyphpad_man_page_installed} DESTINATION ${GLYPHPAD_MAN_DIR})
if(TARGET glyphpad-window)
  # Symbolic links, as Debian's policy asks for a page that documents more
  # than one program; install(FILES) installs them as links.
  get_filename_component(glyphpad_man_name ${glyphpad_man_page_installed} NAME)
  foreach(program glyphpad-window glyphpad-session glyphpad-session-keys)
    string(REPLACE "glyphpad." "${program}." glyphpad_program_man_name ${glyphpad_man_name})
    set(glyphpad_program_man_link ${glyphpad_doc_build_dir}/${glyphpad_program_man_name})
    file(CREATE_LINK ${glyphpad_man_name} ${glyphpad_program_man_link} SYMBOLIC)
    install(FILES ${glyphpad_program_man_link} DESTINATION ${GLYPHPAD_MAN_DIR})
  endforeach()
endif()

# --- the package's documents: changelog and copyright, in Debian's formats ---
# The changelog is made at every configure, so that a CHANGELOG.md without an
# entry for the project's version stops every build, not only the package's.
set(glyphpad_debian_changelog ${glyphpad_doc_build_dir}/changelog)
glyphpad_debian_changelog(
  MARKDOWN ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  OUTPUT ${glyphpad_debian_changelog}
  PACKAGE ${PROJECT_NAME}
  VERSION ${PROJECT_VERSION}
  MAINTAINER "${GLYPHPAD_MAINTAINER}"
  DATE_VARIABLE GLYPHPAD_RELEASE_DATE)
if(GLYPHPAD_DEB_LAYOUT)
  set(glyphpad_debian_copyright ${glyphpad_doc_build_dir}/copyright)
  glyphpad_debian_copyright(
    LICENSE ${PROJECT_SOURCE_DIR}/LICENSE
    OUTPUT ${glyphpad_debian_copyright}
    NAME GlyphPad
    CONTACT "${GLYPHPAD_MAINTAINER}")
  glyphpad_gzip(${glyphpad_debian_changelog} ${glyphpad_debian_changelog}.gz)
  add_custom_target(glyphpad_changelog ALL DEPENDS ${glyphpad_debian_changelog}.gz)
  set(glyphpad_package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
  install(FILES ${glyphpad_debian_changelog}.gz ${glyphpad_debian_copyright}
          DESTINATION ${glyphpad_package_doc_dir})
endif()

include(${CMAKE_CURRENT_LIST_DIR}/DesktopIntegration.cmake)

# --- Debian package ---
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glyphpad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "GlyphPad developers")
set(CPACK_PACKAGE_CONTACT "${GLYPHPAD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen keyboard toy for small children")
# One line of the package's long description per string, as dpkg shows them.
set(glyphpad_description_lines
  "GlyphPad turns a Linux terminal into a keyboard toy for a small child."
  "Every key pressed appears as one huge character made of full blocks,"
  "thirty of them filling the 80x25 screen from the top left, and sounds"
  "a short low tone whose pitch rises with the character. Mashing keys"
  "cannot stop it: only the break key (Ctrl+backslash) does.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${glyphpad_description_lines})
set(CPACK_PACKAGING_INSTALL_PREFIX ${GLYPHPAD_PACKAGE_PREFIX})
# Stripped by DebianStrip.cmake rather than by CPack's plain strip.
set(CPACK_STRIP_FILES OFF)
set(CPACK_GLYPHPAD_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStrip.cmake)

set(CPACK_DEBIAN_PACKAGE_NAME glyphpad)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLYPHPAD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies on the libraries the programs link come from
# dpkg-shlibdeps; PackageBuildChecks.cmake stops cpack when it is missing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Wayland session (glyphpad-session wayland) runs the toy under cage.
if(TARGET glyphpad-window)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS cage)
endif()

# Read by cpack, which runs PackageBuildChecks.cmake before it builds a package.
set(CPACK_GLYPHPAD_DEB_LAYOUT ${GLYPHPAD_DEB_LAYOUT})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageBuildChecks.cmake)

set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")

include(CPack)
