# SPDX-License-Identifier: GPL-3.0-or-later
# quorvan_command_docs(<target> SUMMARY <text> [SEE_ALSO <pages...>] [DEPENDS <targets...>]
#                      [NO_COMPLETIONS]):
# the program's man page (gzipped, as man reads it) and shell completions, made at build time from its own --help by
# command_docs.cmake, and installed where man and the shells look.
find_program(QUORVAN_HELP2MAN help2man)
# The pages are dated by the release, not the build, so that every build makes the same ones.
execute_process(COMMAND date -u -d "${QUORVAN_RELEASE_DATE} 12:00:00" +%s
                OUTPUT_VARIABLE QUORVAN_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QUORVAN_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions CACHE STRING
    "Where the bash completions are installed")
set(QUORVAN_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions CACHE STRING
    "Where the zsh completions are installed (site-functions on systems without vendor-completions)")
set(QUORVAN_FISH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d CACHE STRING
    "Where the fish completions are installed")

function(quorvan_command_docs target)
  cmake_parse_arguments(ARG "NO_COMPLETIONS" "SUMMARY" "SEE_ALSO;DEPENDS" ${ARGN})
  if(NOT QUORVAN_HELP2MAN)
    message(FATAL_ERROR "help2man is needed for the man pages (scripts/install-deps installs it)")
  endif()
  set(out ${CMAKE_BINARY_DIR}/command-docs/${target})
  set(files ${out}/${target}.1.gz ${out}/${target}.bash ${out}/_${target} ${out}/${target}.fish)
  add_custom_command(
    OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUORVAN_RELEASE_EPOCH}
            ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target} "-DSUMMARY=${ARG_SUMMARY}"
            "-DSEE_ALSO=${ARG_SEE_ALSO}" -DHELP2MAN=${QUORVAN_HELP2MAN} -DOUT=${out}
            -P ${PROJECT_SOURCE_DIR}/cmake/command_docs.cmake
    DEPENDS ${target} ${ARG_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/command_docs.cmake
    COMMENT "Man page and completions of ${target}"
    VERBATIM)
  add_custom_target(${target}-docs ALL DEPENDS ${files})
  install(FILES ${out}/${target}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(ARG_NO_COMPLETIONS)
    return()
  endif()
  install(FILES ${out}/${target}.bash DESTINATION ${QUORVAN_BASH_COMPLETION_DIR} RENAME ${target})
  install(FILES ${out}/_${target} DESTINATION ${QUORVAN_ZSH_COMPLETION_DIR})
  install(FILES ${out}/${target}.fish DESTINATION ${QUORVAN_FISH_COMPLETION_DIR})
endfunction()
