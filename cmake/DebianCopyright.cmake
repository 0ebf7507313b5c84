# Debian's machine-readable copyright file, made from LICENSE when CMake
# configures, so that the package carries the license's very words.
#
# LICENSE is the MIT license: a title, the line "Copyright (c) YEARS HOLDER",
# then the license's text. Debian's copyright format calls this license Expat
# (its name for the MIT license in this wording).

# glyphpad_debian_copyright(LICENSE <file> OUTPUT <file> NAME <upstream name>
#   CONTACT <"Name <address>">)
function(glyphpad_debian_copyright)
  cmake_parse_arguments(arg "" "LICENSE;OUTPUT;NAME;CONTACT" "" ${ARGN})
  file(READ ${arg_LICENSE} text)
  if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n+(.+[^\n])\n*$")
    message(FATAL_ERROR "${arg_LICENSE}: expected a line \"Copyright (c) YEARS HOLDER\" before the license's text")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  set(terms "${CMAKE_MATCH_2}")
  # The license's text as a field's continuation: every line indented by one
  # space, an empty line written as " .".
  string(REPLACE "\n" "\n " terms " ${terms}")
  string(REGEX REPLACE "\n \n" "\n .\n" terms "${terms}")
  string(REGEX REPLACE "\n \n" "\n .\n" terms "${terms}")  # a second pass for runs of empty lines
  set(copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${arg_NAME}
Upstream-Contact: ${arg_CONTACT}

Files: *
Copyright: ${holder}
License: Expat
${terms}
")
  set(old "")
  if(EXISTS ${arg_OUTPUT})
    file(READ ${arg_OUTPUT} old)
  endif()
  if(NOT old STREQUAL copyright)
    file(WRITE ${arg_OUTPUT} "${copyright}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_LICENSE})
endfunction()
