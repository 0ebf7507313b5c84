# Debian's changelog, made from CHANGELOG.md when CMake configures.
#
# CHANGELOG.md holds one heading per release, "## VERSION - YYYY-MM-DD",
# newest first, each followed by a list: "- " starts an item, two spaces
# continue it, blank lines are ignored. Text before the first release heading
# is the file's own introduction and is left out. Each release becomes one
# Debian changelog entry:
#
#   glyphpad (VERSION) unstable; urgency=medium
#
#     * item
#       its further lines
#
#    -- Maintainer <address>  Day, DD Mon YYYY 00:00:00 +0000
#
# The date is the release's own, never the clock's, so that the same tree
# always gives the same changelog.

# The weekday and date of YYYY-MM-DD as RFC 2822 writes them, in UTC.
function(glyphpad_rfc2822_date year month day out)
  # Days since 1970-01-01, counted in years that begin on March 1st so that
  # the leap day falls at the end.
  if(month LESS_EQUAL 2)
    math(EXPR y "${year} - 1")
    math(EXPR shifted_month "${month} + 9")
  else()
    set(y ${year})
    math(EXPR shifted_month "${month} - 3")
  endif()
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${day_of_year} - 719468")
  math(EXPR weekday "(${days} + 4) % 7")  # 1970-01-01 was a Thursday
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  math(EXPR month_index "${month} - 1")
  list(GET months ${month_index} month_name)
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# glyphpad_debian_changelog(MARKDOWN <CHANGELOG.md> OUTPUT <file>
#   PACKAGE <name> VERSION <version> MAINTAINER <"Name <address>">
#   [DATE_VARIABLE <variable>])
# Writes the Debian changelog to OUTPUT. Stops the configure step when the
# newest release in MARKDOWN is not VERSION, or when the file has a line of
# another form. DATE_VARIABLE receives the newest release's YYYY-MM-DD.
function(glyphpad_debian_changelog)
  cmake_parse_arguments(arg "" "MARKDOWN;OUTPUT;PACKAGE;VERSION;MAINTAINER;DATE_VARIABLE" "" ${ARGN})
  # One list element per line; semicolons, CMake's list separator, are held
  # aside as an ASCII unit separator meanwhile.
  file(READ ${arg_MARKDOWN} text)
  string(ASCII 31 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(debian "")
  set(entry_end "")
  set(newest_version "")
  set(newest_date "")
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    string(REPLACE "${semicolon}" ";" line "${line}")
    if(line MATCHES "^## ([0-9][0-9A-Za-z.+~-]*) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      set(month ${CMAKE_MATCH_3})
      set(day ${CMAKE_MATCH_4})
      if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
        message(FATAL_ERROR "${arg_MARKDOWN}:${line_number}: no such date: ${year}-${month}-${day}")
      endif()
      if(newest_version STREQUAL "")
        set(newest_version ${version})
        set(newest_date ${year}-${month}-${day})
      endif()
      string(APPEND debian "${entry_end}${arg_PACKAGE} (${version}) unstable; urgency=medium\n\n")
      math(EXPR day "${day}")  # without a leading zero, as dates in changelogs are usually written
      glyphpad_rfc2822_date(${year} ${month} ${day} date)
      set(entry_end "\n -- ${arg_MAINTAINER}  ${date}\n\n")
    elseif(newest_version STREQUAL "")
      # The introduction, before the first release.
    elseif(line MATCHES "^- (.+)$")
      string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      string(APPEND debian "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line MATCHES "^[ \t]*$")
      message(FATAL_ERROR "${arg_MARKDOWN}:${line_number}: expected \"- \" starting a change, "
                          "two spaces continuing one, or \"## VERSION - YYYY-MM-DD\"; found:\n${line}")
    endif()
  endforeach()
  if(newest_version STREQUAL "")
    message(FATAL_ERROR "${arg_MARKDOWN}: no release heading \"## VERSION - YYYY-MM-DD\"")
  endif()
  if(NOT newest_version STREQUAL arg_VERSION)
    message(FATAL_ERROR "${arg_MARKDOWN}: the newest release is ${newest_version}, "
                        "but the project's version is ${arg_VERSION}: add a heading for ${arg_VERSION}")
  endif()
  # The last entry ends with its trailer line and no blank line after it.
  string(REGEX REPLACE "\n\n$" "\n" entry_end "${entry_end}")
  string(APPEND debian "${entry_end}")
  # Rewritten only when the text changes, so that the build redoes no more than it must.
  set(old "")
  if(EXISTS ${arg_OUTPUT})
    file(READ ${arg_OUTPUT} old)
  endif()
  if(NOT old STREQUAL debian)
    file(WRITE ${arg_OUTPUT} "${debian}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_MARKDOWN})
  if(arg_DATE_VARIABLE)
    set(${arg_DATE_VARIABLE} ${newest_date} PARENT_SCOPE)
  endif()
endfunction()
