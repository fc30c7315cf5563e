# Builds the programs as the README tells a reader to with no CMake: by its compiler commands, from
# the top of the source tree, into OUT_DIR, and by its commands for macOS into OUT_DIR/macos; and as
# an IDE project of each program does, from exactly the files of its IDE file list, into
# OUT_DIR/ide. Each must write what the hand-built program of its name writes.
#   cmake -DSOURCE_DIR=... -DCOMPILER=... -DOUT_DIR=... -P HandBuild.cmake
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}/ide")

# Compiles the sources, from the top of the source tree, into the program; fails naming `what`.
function(compile what program)
  message(STATUS "${what}")
  execute_process(COMMAND "${COMPILER}" ${ARGN} -o "${program}" WORKING_DIRECTORY "${SOURCE_DIR}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed: ${what}")
  endif()
endfunction()

# The compiler commands of the README's ```sh blocks: on Linux they give no -std flag, since the
# compiler's default is enough; the block marked macos names -std=c++11, which Apple clang's
# default needs. Both write into build/hand, which git ignores; here the Linux ones write into
# OUT_DIR instead, and the macOS ones into OUT_DIR/macos.
file(STRINGS "${SOURCE_DIR}/README.md" lines)
set(block "")
set(linux_commands)
set(macos_commands)
foreach(line IN LISTS lines)
  if(line MATCHES "^```sh( |$)")
    set(block linux)
    if(line MATCHES "^```sh .*macos")
      set(block macos)
    endif()
  elseif(line MATCHES "^```")
    set(block "")
  elseif(block AND line MATCHES "^g\\+\\+ ")
    list(APPEND ${block}_commands "${line}")
  endif()
endforeach()

# Compiles each command of the block into the folder; the programs' names go into `built`.
function(compile_block block dir built)
  if(NOT ${block}_commands)
    message(FATAL_ERROR "README.md gives no ${block} command of the form: g++ ...")
  endif()
  set(programs)
  foreach(command IN LISTS ${block}_commands)
    if(block STREQUAL linux AND command MATCHES "-std")
      message(FATAL_ERROR "the compiler's default standard is enough, yet: ${command}")
    elseif(block STREQUAL macos AND NOT command MATCHES " -std=c\\+\\+11 ")
      message(FATAL_ERROR "Apple clang's default standard needs -std=c++11: ${command}")
    endif()
    separate_arguments(words UNIX_COMMAND "${command}")
    list(POP_FRONT words)
    list(FIND words -o at)
    if(at LESS 0)
      message(FATAL_ERROR "no -o in: ${command}")
    endif()
    math(EXPR after "${at} + 1")
    list(GET words ${after} output)
    if(NOT output MATCHES "^build/hand/")
      message(FATAL_ERROR "not written into build/hand: ${command}")
    endif()
    get_filename_component(program "${output}" NAME)
    list(REMOVE_AT words ${at} ${after})
    compile("${command}" "${dir}/${program}" ${words})
    list(APPEND programs ${program})
  endforeach()
  set(${built} ${programs} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY "${OUT_DIR}/macos")
compile_block(linux "${OUT_DIR}" hand_built)
compile_block(macos "${OUT_DIR}/macos" macos_built)

# The IDE file lists: the block that README.md marks ```text ide-files, a line a program, its
# name and then its sources.
include("${CMAKE_CURRENT_LIST_DIR}/../MarkedBlock.cmake")
marked_block("${SOURCE_DIR}/README.md" "text ide-files" ide_lists)
set(listed)
foreach(line IN LISTS ide_lists)
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words program)
  if(NOT words)
    message(FATAL_ERROR "an IDE file list with no file: ${line}")
  endif()
  compile("IDE project ${program}: ${words}" "${OUT_DIR}/ide/${program}" ${words})
  list(APPEND listed ${program})
endforeach()

# The same programs, and each the same program: a list that compiles the wrong main.cpp, or
# leaves out a file, fails here, as does a macOS command that does.
list(SORT hand_built)
list(SORT macos_built)
list(SORT listed)
if(NOT hand_built STREQUAL listed OR NOT macos_built STREQUAL listed)
  message(FATAL_ERROR "built by hand: ${hand_built}; by hand as on macOS: ${macos_built}; "
                      "with an IDE file list: ${listed}")
endif()
foreach(program IN LISTS listed)
  foreach(build IN ITEMS hand ide macos)
    set(path "${OUT_DIR}/${program}")
    if(NOT build STREQUAL hand)
      set(path "${OUT_DIR}/${build}/${program}")
    endif()
    # Without a PAUSE on PATH the pause fails at once, on standard error, which is not compared.
    execute_process(COMMAND "${path}" INPUT_FILE /dev/null OUTPUT_VARIABLE out_${build}
                    ERROR_QUIET RESULT_VARIABLE status TIMEOUT 60)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${path} ended with ${status}")
    endif()
  endforeach()
  if(NOT out_hand STREQUAL out_ide)
    message(FATAL_ERROR "${program} from its IDE file list writes:\n${out_ide}\n"
                        "but built by hand it writes:\n${out_hand}")
  endif()
  if(NOT out_hand STREQUAL out_macos)
    message(FATAL_ERROR "${program} built as on macOS writes:\n${out_macos}\n"
                        "but built by hand it writes:\n${out_hand}")
  endif()
endforeach()
message(STATUS "built by hand, as on macOS and from the IDE file lists, alike: ${listed}")
