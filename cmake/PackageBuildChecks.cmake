# Run by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE): stops
# with a clear message when the Debian package would come out wrong.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT CPACK_GLYPHPAD_DEB_LAYOUT)
    message(FATAL_ERROR
      "glyphpad: this build is not configured in the Debian layout (its programs would not go to /usr/games). "
      "The Debian package needs the Debian layout: configure with -DGLYPHPAD_DEB_LAYOUT=ON, build, then run cpack.")
  endif()
  # Without these, CPack would build a package that depends on nothing.
  foreach(tool dpkg-shlibdeps file)
    find_program(glyphpad_tool_${tool} ${tool})
    if(NOT glyphpad_tool_${tool})
      message(FATAL_ERROR
        "glyphpad: ${tool} is missing: the package's dependencies on the libraries "
        "it links are computed by dpkg-shlibdeps (package dpkg-dev), which CPack runs "
        "through file (package file). Install dpkg-dev and file.")
    endif()
  endforeach()
endif()
