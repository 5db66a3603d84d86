# Run by cpack on the package's staging tree, after the install and before
# the archive is made: what Debian's helpers do to a package's files. A plain
# cmake --install keeps them as they are.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# The program without the compiler's .comment and .note sections, as dh_strip
# leaves it (cpack has already stripped its symbols).
execute_process(COMMAND "${CPACK_TALVEN_STRIP}" --remove-section=.comment --remove-section=.note
                        "${root}/bin/talven" COMMAND_ERROR_IS_FATAL ANY)

# The manual page, the changelog and the README (above 4 kB) compressed as
# dh_compress does, with gzip -9n: the most compression, and no name or time
# in the header, so that the bytes depend on the contents alone.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(file ${CPACK_TALVEN_MANDIR}/man1/talven.1 ${CPACK_TALVEN_DOCDIR}/changelog
             ${CPACK_TALVEN_DOCDIR}/README.md)
  if(NOT EXISTS "${root}/${file}")
    message(FATAL_ERROR "${root}/${file} is missing")
  endif()
  execute_process(COMMAND "${GZIP_EXECUTABLE}" -9nf "${root}/${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Lintian's overrides for the package, where Debian's helpers put them, when
# there are any: an override that silences nothing is itself a lintian tag.
if(EXISTS "${CPACK_TALVEN_LINTIAN_OVERRIDES}")
  set(overrides "${root}/share/lintian/overrides")
  file(MAKE_DIRECTORY "${overrides}")
  file(COPY_FILE "${CPACK_TALVEN_LINTIAN_OVERRIDES}" "${overrides}/talven")
  file(CHMOD "${overrides}/talven" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# Every directory 755, as dh_fixperms leaves them: the directories that cpack
# and this script make follow the umask.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry ${entries})
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
