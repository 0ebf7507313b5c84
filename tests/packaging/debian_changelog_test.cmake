# The Debian changelog made from CHANGELOG.md: dates, entries, and the
# mistakes that must stop the configure step.
# Run: cmake -DWORK_DIR=<scratch folder> -P tests/packaging/debian_changelog_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DebianChangelog.cmake)

set(failures 0)
macro(expect_equal actual expected what)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}:\n--- expected\n${expected}\n--- got\n${actual}")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# Weekdays across leap days and century years, as date -R gives them.
foreach(case
    "1970 1 1|Thu, 1 Jan 1970 00:00:00 +0000"
    "2000 2 29|Tue, 29 Feb 2000 00:00:00 +0000"
    "2024 3 1|Fri, 1 Mar 2024 00:00:00 +0000"
    "2026 12 21|Mon, 21 Dec 2026 00:00:00 +0000"
    "2027 1 31|Sun, 31 Jan 2027 00:00:00 +0000"
    "2100 3 1|Mon, 1 Mar 2100 00:00:00 +0000")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 date)
  list(GET parts 1 expected)
  string(REPLACE " " ";" date "${date}")
  glyphpad_rfc2822_date(${date} got)
  expect_equal("${got}" "${expected}" "date ${date}")
endforeach()

# Two releases; a semicolon and continuation lines; the introduction left out.
file(WRITE ${WORK_DIR}/two.md [=[
# Changelog

Introduction, with `code` and - a dash.

## 1.1.0 - 2027-01-31

- Faster; smaller.
- A change that takes
  two lines.

## 1.0.0 - 2026-12-21

- First release.
]=])
glyphpad_debian_changelog(MARKDOWN ${WORK_DIR}/two.md OUTPUT ${WORK_DIR}/two.changelog
  PACKAGE glyphpad VERSION 1.1.0 MAINTAINER "A B <a@example.org>" DATE_VARIABLE newest)
file(READ ${WORK_DIR}/two.changelog got)
expect_equal("${got}" [=[
glyphpad (1.1.0) unstable; urgency=medium

  * Faster; smaller.
  * A change that takes
    two lines.

 -- A B <a@example.org>  Sun, 31 Jan 2027 00:00:00 +0000

glyphpad (1.0.0) unstable; urgency=medium

  * First release.

 -- A B <a@example.org>  Mon, 21 Dec 2026 00:00:00 +0000
]=] "two releases")
expect_equal("${newest}" "2027-01-31" "the newest release's date")

# Mistakes stop CMake: each case runs in a CMake of its own.
foreach(case
    "version|## 1.0.0 - 2026-12-21\n- x\n|the newest release is 1.0.0, but the project's version is 1.1.0"
    "date|## 1.1.0 - 2026-13-01\n- x\n|no such date"
    "line|## 1.1.0 - 2026-12-21\nloose text\n|expected \"- \" starting a change"
    "empty|# Changelog\n|no release heading")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 text)
  list(GET parts 2 message)
  string(REPLACE "\\n" "\n" text "${text}")
  file(WRITE ${WORK_DIR}/${name}.md "${text}")
  file(WRITE ${WORK_DIR}/${name}.cmake
    "include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DebianChangelog.cmake)\n"
    "glyphpad_debian_changelog(MARKDOWN ${WORK_DIR}/${name}.md OUTPUT ${WORK_DIR}/${name}.changelog "
    "PACKAGE glyphpad VERSION 1.1.0 MAINTAINER \"A B <a@example.org>\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK_DIR}/${name}.cmake
    RESULT_VARIABLE result ERROR_VARIABLE error)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  if(result EQUAL 0 OR NOT error MATCHES "${message}")
    message(SEND_ERROR "a changelog with a wrong ${name} is not stopped with \"${message}\":\n${error}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures} failure(s)")
endif()
