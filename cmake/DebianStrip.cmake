# Run by cpack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS):
# strips the programs as Debian's own packages are stripped, without symbols
# and without the compilers' .comment and .note notes, which nothing at run
# time reads. CPACK_GLYPHPAD_STRIP is the strip tool CMake found.
if(NOT CPACK_GLYPHPAD_STRIP)
  message(FATAL_ERROR "glyphpad: no strip tool (binutils) was found when CMake configured")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK ${path})
    continue()
  endif()
  file(READ ${path} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")  # an ELF file
    execute_process(
      COMMAND ${CPACK_GLYPHPAD_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded ${path}
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "glyphpad: stripping ${path} failed")
    endif()
  endif()
endforeach()
