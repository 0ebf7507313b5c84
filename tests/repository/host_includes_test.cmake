# No host's code names another host: no file of runtime/terminal,
# runtime/console, runtime/window or runtime/web includes a header of the
# others. What two hosts share lives in a library of its own; only each
# executable's entry (runtime/entry) names hosts.
# Run: cmake -DSOURCE_DIR=<repository> -P tests/repository/host_includes_test.cmake
set(hosts terminal console window web)
set(failures 0)
foreach(host IN LISTS hosts)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${SOURCE_DIR}/runtime/${host}/*")
  foreach(file IN LISTS files)
    foreach(other IN LISTS hosts)
      if(other STREQUAL host)
        continue()
      endif()
      file(STRINGS "${file}" lines REGEX "#include \"runtime/${other}/|glyphpad_${other}")
      foreach(line IN LISTS lines)
        message(SEND_ERROR "${file} names the ${other} host:\n  ${line}")
        math(EXPR failures "${failures} + 1")
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} reference(s) from one host to another")
endif()
