# talven_debian_changelog(markdown output): the changelog of a native Debian
# package, made from CHANGELOG.md, the one that people edit.
#
# Each "## VERSION - YYYY-MM-DD" section becomes an entry of that version and
# day, its "- " items the entry's "  * " items and their indented lines the
# items' continuation lines; the text above the first section is left out,
# and so is "## Unreleased": what it holds has no version or date yet, and
# the package is the version of project(), whose section must be the newest.
function(talven_debian_changelog markdown output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${markdown})
  file(READ ${markdown} text)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(changelog "")
  set(newest "")
  while(TRUE)
    string(FIND "${text}" "\n## " at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR at "${at} + 4")
    string(SUBSTRING "${text}" ${at} -1 text)
    string(FIND "${text}" "\n" end)
    string(SUBSTRING "${text}" 0 ${end} heading)
    string(SUBSTRING "${text}" ${end} -1 text)
    string(FIND "${text}" "\n## " end)
    string(SUBSTRING "${text}" 0 ${end} body)
    if(heading STREQUAL "Unreleased")
      continue()
    endif()
    if(NOT heading MATCHES "^([0-9][0-9A-Za-z.+~]*) - ([0-9][0-9][0-9][0-9])-([01][0-9])-([0-3][0-9])$")
      message(FATAL_ERROR "${markdown}: \"## ${heading}\" is neither \"## Unreleased\" "
                          "nor \"## VERSION - YYYY-MM-DD\"")
    endif()
    set(version ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    math(EXPR month_index "1${CMAKE_MATCH_3} - 101")
    set(day ${CMAKE_MATCH_4})
    if(newest STREQUAL "")
      set(newest ${version})
    endif()
    # The day of the week (Sakamoto's method), which the date must name.
    list(GET month_offsets ${month_index} offset)
    set(y ${year})
    if(month_index LESS 2)
      math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + 1${day} - 100) % 7")
    list(GET weekdays ${weekday} weekday)
    list(GET months ${month_index} month)

    string(REGEX REPLACE "\n  " "\n    " body "${body}")
    string(REGEX REPLACE "\n- " "\n  * " body "${body}")
    string(REGEX REPLACE "\n([^ \n])" "\n  \\1" body "${body}")
    string(REGEX REPLACE "^\n+" "" body "${body}")
    string(REGEX REPLACE "\n+$" "" body "${body}")
    if(body STREQUAL "")
      message(FATAL_ERROR "${markdown}: the section for ${version} says nothing")
    endif()
    string(APPEND changelog
           "${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n${body}\n\n"
           " -- ${TALVEN_PACKAGE_MAINTAINER}  ${weekday}, ${day} ${month} ${year} 00:00:00 +0000\n\n")
  endwhile()
  if(NOT newest STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${markdown}: the newest version is \"${newest}\", not ${PROJECT_VERSION} "
                        "of project(): give ${PROJECT_VERSION} its section")
  endif()
  string(REGEX REPLACE "\n+$" "\n" changelog "${changelog}")
  # Written only when it changes, and taken as it is (no @VAR@ replaced).
  file(WRITE ${output}.new "${changelog}")
  configure_file(${output}.new ${output} COPYONLY)
endfunction()
