# Part of the install (app/CMakeLists.txt): <prefix>/bin/ferian, a relative
# link to the program in its program folder, so that the installed tree may
# be moved as a whole. Run by cmake --install with FERIAN_INSTALL_PROGRAM_DIR
# and FERIAN_INSTALL_BINDIR set (each absolute or under the prefix).
foreach(var FERIAN_INSTALL_PROGRAM_DIR FERIAN_INSTALL_BINDIR)
  if(NOT IS_ABSOLUTE "${${var}}")
    set(${var} "${CMAKE_INSTALL_PREFIX}/${${var}}")
  endif()
endforeach()
file(RELATIVE_PATH target "${FERIAN_INSTALL_BINDIR}" "${FERIAN_INSTALL_PROGRAM_DIR}/ferian")
set(entry "${FERIAN_INSTALL_BINDIR}/ferian")
set(link "$ENV{DESTDIR}${entry}")
message(STATUS "Installing: ${link} -> ${target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${FERIAN_INSTALL_BINDIR}")
file(REMOVE "${link}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
# The manifest lists the link as it lists every installed file: by its path
# under the prefix, without DESTDIR. The link is the install's last file: its
# entry ends the manifest with a newline, as a list of lines ends.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}\n")
