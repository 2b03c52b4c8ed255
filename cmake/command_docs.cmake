# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DPROGRAM=FILE -DNAME=NAME -DSUMMARY=TEXT -DSEE_ALSO=PAGES -DHELP2MAN=FILE -DOUT=DIR -P command_docs.cmake
#
# The man page and the bash, zsh and fish completions of one program, from what the program
# itself prints for --help: its subcommands (the list under "subcommands:", or the words that
# follow the program's name in its usage lines), each subcommand's own --help, and every
# option those texts name. Built this way they cannot fall behind the program.
cmake_minimum_required(VERSION 3.22)
foreach(var PROGRAM NAME SUMMARY HELP2MAN OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "command_docs: ${var} is not set")
  endif()
endforeach()

function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NAME} ${ARGN} --help failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The options a help text defines, long and short, sorted, without duplicates: those of its
# usage lines (up to the first empty line) and those that begin a line of its option table
# (before the gap to the explanation). Options in examples and prose are left out.
function(options_of out text)
  # Brackets and semicolons would split the lines as a CMake list does.
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(FIND "${text}" "\n\n" end)
  string(SUBSTRING "${text}" 0 ${end} usage)
  string(REPLACE "\n" ";" lines "${text}")
  set(defining " ${usage}")
  foreach(line ${lines})
    if(line MATCHES "^ +(-[^ ]*( [^ ]+)*)( ( +|/)|$)")
      string(APPEND defining " ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(REGEX MATCHALL "[ \n\t|(,/]--?[A-Za-z][A-Za-z0-9-]*" found "${defining}")
  set(options)
  foreach(option ${found})
    string(SUBSTRING "${option}" 1 -1 option)
    # A short option is one letter; a longer word with one hyphen is not an option.
    if(option MATCHES "^-[A-Za-z]$" OR option MATCHES "^--")
      list(APPEND options ${option})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES options)
  list(SORT options)
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# Text for roff's no-fill mode: backslashes, minus signs and leading control characters
# made literal.
function(roff_literal out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(top)

# Subcommands, with their one-line summaries where the program lists them.
set(subcommands)
string(FIND "${top}" "\nsubcommands:\n" list_at)
if(list_at GREATER -1)
  string(SUBSTRING "${top}" ${list_at} -1 list_text)
  string(REGEX REPLACE "[][;]" " " list_text "${list_text}")
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]* +[^\n]*" lines "${list_text}")
  foreach(line ${lines})
    string(REGEX REPLACE "^\n  ([a-z][a-z0-9-]*) +(.*)$" "\\1" sub "${line}")
    string(REGEX REPLACE "^\n  ([a-z][a-z0-9-]*) +(.*)$" "\\2" summary "${line}")
    list(APPEND subcommands ${sub})
    set(summary_${sub} "${summary}")
  endforeach()
else()
  string(REGEX MATCHALL "(^|\n)(usage:)? +${NAME} [a-z][a-z0-9-]*" lines "${top}")
  foreach(line ${lines})
    string(REGEX REPLACE "^.* ${NAME} ([a-z][a-z0-9-]*)$" "\\1" sub "${line}")
    list(APPEND subcommands ${sub})
    set(summary_${sub} "")
  endforeach()
endif()
list(REMOVE_DUPLICATES subcommands)
# The program's own options, from its help without the usage lines of its subcommands.
set(own "${top}")
foreach(sub ${subcommands})
  string(REGEX REPLACE "(^|\n)(usage:)? +${NAME} ${sub}[^\n]*" "\\1" own "${own}")
endforeach()
options_of(top_options "${own}")
list(APPEND top_options --help --version)
list(REMOVE_DUPLICATES top_options)
foreach(sub ${subcommands})
  help_of(help_${sub} ${sub})
  options_of(options_${sub} "${help_${sub}}")
  list(APPEND options_${sub} --help)
  list(REMOVE_DUPLICATES options_${sub})
endforeach()

# The man page: the program's help, then a section with each subcommand's.
set(include "")
if(subcommands)
  string(APPEND include "\n[SUBCOMMANDS]\n")
  foreach(sub ${subcommands})
    roff_literal(text "${help_${sub}}")
    string(APPEND include ".SS \"${NAME} ${sub}\"\n.nf\n${text}.fi\n")
  endforeach()
endif()
string(APPEND include "\n[COPYRIGHT]\nQuorvanPro Viewer is free software, licensed under the GNU General Public\n"
       "License, version 3 or later (GPL-3.0-or-later).\n")
if(SEE_ALSO)
  string(APPEND include "\n[SEE ALSO]\n")
  set(sep "")
  foreach(page ${SEE_ALSO})
    string(APPEND include "${sep}.BR ${page} (1)")
    set(sep ",\n")
  endforeach()
  string(APPEND include "\n")
endif()
file(WRITE ${OUT}/${NAME}.h2m "${include}")
execute_process(COMMAND ${HELP2MAN} --no-info --section=1 "--name=${SUMMARY}" --include=${OUT}/${NAME}.h2m
                        --output=${OUT}/${NAME}.1 ${PROGRAM}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man ${NAME} failed: ${err}")
endif()
# -n: no name or time in the header, so that two builds give the same file.
execute_process(COMMAND gzip -9nf ${OUT}/${NAME}.1 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${NAME}.1 failed")
endif()

# Completions. Option words complete where a word starts with "-", file names elsewhere.
string(REPLACE "-" "_" fn "${NAME}")
list(JOIN top_options " " top_words)
list(JOIN subcommands " " sub_words)

string(CONCAT bash "# bash completion for ${NAME}, made from its --help\n_${fn}() {\n"
         "    local cur=\${COMP_WORDS[COMP_CWORD]} opts=\"${top_words}\"\n")
if(subcommands)
  string(APPEND bash "    if [[ \$COMP_CWORD -eq 1 && \$cur != -* ]]; then\n"
         "        COMPREPLY=(\$(compgen -W \"${sub_words}\" -- \"\$cur\"))\n"
         "        [[ \${#COMPREPLY[@]} -gt 0 || -n \"\$cur\" ]] && return\n    fi\n"
         "    case \${COMP_WORDS[1]} in\n")
  foreach(sub ${subcommands})
    list(JOIN options_${sub} " " words)
    string(APPEND bash "    ${sub}) opts=\"${words}\" ;;\n")
  endforeach()
  string(APPEND bash "    esac\n")
endif()
string(APPEND bash "    if [[ \$cur == -* ]]; then\n"
       "        COMPREPLY=(\$(compgen -W \"\$opts\" -- \"\$cur\"))\n"
       "    else\n        compopt -o default\n        COMPREPLY=()\n    fi\n}\n"
       "complete -F _${fn} ${NAME}\n")
file(WRITE ${OUT}/${NAME}.bash "${bash}")

string(CONCAT zsh "#compdef ${NAME}\n# zsh completion for ${NAME}, made from its --help\n_${fn}() {\n"
        "    local -a opts subcommands\n    opts=(${top_words})\n    subcommands=(\n")
foreach(sub ${subcommands})
  string(REPLACE "'" "'\\''" summary "${summary_${sub}}")
  string(APPEND zsh "        '${sub}:${summary}'\n")
endforeach()
string(APPEND zsh "    )\n")
if(subcommands)
  string(APPEND zsh "    if (( CURRENT == 2 )) && [[ \$PREFIX != -* ]]; then\n"
         "        _describe -t commands '${NAME} subcommand' subcommands\n        return\n    fi\n"
         "    case \$words[2] in\n")
  foreach(sub ${subcommands})
    list(JOIN options_${sub} " " words)
    string(APPEND zsh "    ${sub}) opts=(${words}) ;;\n")
  endforeach()
  string(APPEND zsh "    esac\n")
endif()
string(APPEND zsh "    if [[ \$PREFIX == -* ]]; then\n        compadd -a opts\n    else\n        _files\n"
       "    fi\n}\n_${fn} \"\$@\"\n")
file(WRITE ${OUT}/_${NAME} "${zsh}")

set(fish "# fish completion for ${NAME}, made from its --help\n")
function(fish_options out condition)
  set(text "")
  foreach(option ${ARGN})
    if(option MATCHES "^--(.*)$")
      string(APPEND text "complete -c ${NAME} -n '${condition}' -l ${CMAKE_MATCH_1}\n")
    elseif(option MATCHES "^-(.)$")
      string(APPEND text "complete -c ${NAME} -n '${condition}' -s ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
if(subcommands)
  fish_options(text "not __fish_seen_subcommand_from ${sub_words}" ${top_options})
  string(APPEND fish "${text}")
  foreach(sub ${subcommands})
    string(REPLACE "\\" "\\\\" summary "${summary_${sub}}")
    string(REPLACE "'" "\\'" summary "${summary}")
    string(APPEND fish "complete -c ${NAME} -n __fish_use_subcommand -f -a ${sub} -d '${summary}'\n")
    fish_options(text "__fish_seen_subcommand_from ${sub}" ${options_${sub}})
    string(APPEND fish "${text}")
  endforeach()
else()
  fish_options(text "true" ${top_options})
  string(APPEND fish "${text}")
endif()
file(WRITE ${OUT}/${NAME}.fish "${fish}")
