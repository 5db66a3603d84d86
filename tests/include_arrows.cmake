cmake_minimum_required(VERSION 3.25)
# Fails when a source includes a folder above its own: the layers may only
# look down. Run by the build of the tests (cmake -P, SOURCE_DIR set).
#
#   app/       everything below
#   keys/      the key handlers:        tape, view, calc, console, text
#   tape/      the tape file:           view, calc, console, text
#   view/      the calculator's screens: calc, console, text
#   calc/      the rules alone:         nothing else
#   console/   the surface:             nothing else
#   terminal/  the real terminal:       console (its backend interface and key texts), text
#   text/      the wording of messages: nothing else
set(allowed_app app keys tape view calc console terminal text)
set(allowed_keys keys tape view calc console text)
set(allowed_tape tape view calc console text)
set(allowed_view view calc console text)
set(allowed_calc calc)
set(allowed_console console)
set(allowed_terminal terminal console text)
set(allowed_text text)

set(wrong "")
foreach(folder app keys tape view calc console terminal text)
  file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([a-z_]+)/.*$" "\\1" target "${line}")
      if(NOT target IN_LIST allowed_${folder})
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        string(APPEND wrong "\n  ${name}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "includes against the layers (a folder may include only those below it):${wrong}")
endif()
