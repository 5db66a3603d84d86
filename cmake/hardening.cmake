# The hardening flags of a Debian package: those of dpkg-buildflags with every
# hardening feature where it exists (with PIE where the compiler does not
# make it by default), otherwise the same set spelled out. The
# compile flags go to everything built from here on, so that the program's
# libraries and the tests that link them are built alike; the link flags are
# left in TALVEN_HARDENING_LINK_OPTIONS for the program alone.
#
# The optimisation level stays the build type's (dpkg-buildflags' -g -O2 are
# dropped): _FORTIFY_SOURCE needs it, and both build types have it.
# -ffile-prefix-map turns the source directory into ".", so that no build
# path reaches the program and two checkouts build the same bytes.
find_program(TALVEN_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(TALVEN_DPKG_BUILDFLAGS)
if(TALVEN_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              "DEB_${kind}_MAINT_STRIP=-g -O2" ${TALVEN_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(talven_${kind} UNIX_COMMAND "${flags}")
  endforeach()
else()
  set(talven_CPPFLAGS -D_FORTIFY_SOURCE=2)
  set(talven_CXXFLAGS -fPIE -fstack-protector-strong
                      -ffile-prefix-map=${CMAKE_CURRENT_SOURCE_DIR}=.)
  set(talven_LDFLAGS -pie -Wl,-z,relro,-z,now)
endif()

# Stack clash and control-flow protection where the compiler has them
# (-fcf-protection is for x86 only): Debian 12's dpkg-buildflags (dpkg 1.21)
# knows neither.
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "TALVEN_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported} AND NOT flag IN_LIST talven_CXXFLAGS)
    list(APPEND talven_CXXFLAGS ${flag})
  endif()
endforeach()

# What the environment gives already (a Debian package build exports
# dpkg-buildflags' flags) is not given twice.
separate_arguments(given UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  if(given AND talven_${kind})
    list(REMOVE_ITEM talven_${kind} ${given})
  endif()
endforeach()

add_compile_options(${talven_CPPFLAGS} ${talven_CXXFLAGS})
set(TALVEN_HARDENING_LINK_OPTIONS ${talven_LDFLAGS})
list(JOIN talven_CPPFLAGS " " preprocessor_flags)
list(JOIN talven_CXXFLAGS " " compile_flags)
list(JOIN TALVEN_HARDENING_LINK_OPTIONS " " link_flags)
message(STATUS "Hardening: ${preprocessor_flags} ${compile_flags}; the program linked with ${link_flags}")
