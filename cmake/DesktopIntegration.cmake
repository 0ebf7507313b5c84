# What a desktop needs to offer the window toy: the desktop entry, the icon,
# and the AppStream listing that software centres read. They are installed
# only when the glyphpad-window program is built; the terminal toy has no
# desktop entry of its own. Included by Packaging.cmake, after every target.
#
# The icon is drawn at build time from the toy's own font by make_icon, and
# the listing is filled in with the version and the newest release's date
# (GLYPHPAD_RELEASE_DATE, from CHANGELOG.md). Both are made in every build,
# so that the packaging test can check them with or without the window.

set(GLYPHPAD_APPSTREAM_ID org.glyphpad.glyphpad)

add_executable(glyphpad_make_icon tools/make_icon.cpp)
target_link_libraries(glyphpad_make_icon PRIVATE glyphpad_program)

set(glyphpad_data_build_dir ${PROJECT_BINARY_DIR}/data)
set(GLYPHPAD_ICON_SVG ${glyphpad_data_build_dir}/glyphpad.svg)
add_custom_command(
  OUTPUT ${GLYPHPAD_ICON_SVG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${glyphpad_data_build_dir}
  COMMAND glyphpad_make_icon ${GLYPHPAD_ICON_GLYPH} ${GLYPHPAD_ICON_SVG}
  DEPENDS glyphpad_make_icon
  COMMENT "Drawing the icon from glyph ${GLYPHPAD_ICON_GLYPH}"
  VERBATIM)
add_custom_target(glyphpad_icon ALL DEPENDS ${GLYPHPAD_ICON_SVG})

set(GLYPHPAD_METAINFO ${glyphpad_data_build_dir}/${GLYPHPAD_APPSTREAM_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/${GLYPHPAD_APPSTREAM_ID}.metainfo.xml.in ${GLYPHPAD_METAINFO} @ONLY)

if(TARGET glyphpad-window)
  install(FILES ${PROJECT_SOURCE_DIR}/data/glyphpad.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${GLYPHPAD_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${GLYPHPAD_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
