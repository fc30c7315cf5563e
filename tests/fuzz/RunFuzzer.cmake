# Runs the records' fuzzer from the seed corpus and with the dictionary beside this script, in a
# fresh folder beside the fuzzer. A crash fails the run, which prints the input, in hex, and
# keeps it there.
#   cmake -DFUZZER=<records_fuzz> [-DSEED=<n>] -DRUNS=<n> -P RunFuzzer.cmake   (repeatable)
#   cmake -DFUZZER=<records_fuzz> [-DSEED=<n>] -DSECONDS=<n> -P RunFuzzer.cmake
# Without SEED it takes a fresh one, and says which.
cmake_minimum_required(VERSION 3.25)

if(NOT FUZZER OR NOT (RUNS OR SECONDS))
  message(FATAL_ERROR "usage: cmake -DFUZZER=<records_fuzz> [-DSEED=<n>] "
    "(-DRUNS=<n> | -DSECONDS=<n>) -P RunFuzzer.cmake")
endif()
if(NOT SEED)
  # libFuzzer takes seed 0 for "choose one"; this one is shown before the run.
  string(RANDOM LENGTH 9 ALPHABET 0123456789 SEED)
  math(EXPR SEED "${SEED} + 1")
endif()
if(RUNS)
  set(limit "-runs=${RUNS}")
  set(length "-DRUNS=${RUNS}")
else()
  set(limit "-max_total_time=${SECONDS}")
  set(length "-DSECONDS=${SECONDS}")
endif()

# A run of so many runs from one seed repeats exactly, for one build run the same way, only with
# the same addresses: the comparisons that guide libFuzzer's mutations include the checks' own
# comparisons of addresses. So it runs without address randomisation where setarch can turn it
# off (Linux), and never rereads its corpus folder, which it would do on a timer.
set(fixed_addresses "")
if(RUNS)
  find_program(SETARCH setarch)
  if(SETARCH)
    set(fixed_addresses "${SETARCH}" -R)
  else()
    message(STATUS "No setarch here: addresses, and so the runs, may differ from run to run")
  endif()
endif()

get_filename_component(fuzzer "${FUZZER}" ABSOLUTE)
get_filename_component(work "${fuzzer}" DIRECTORY)
set(work "${work}/fuzzing")
# New inputs go to the first corpus folder, never to the seeds in the repository.
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/corpus")

message(STATUS "Fuzzing the records from seed ${SEED}; to repeat: cmake -DFUZZER=${FUZZER} "
  "-DSEED=${SEED} ${length} -P ${CMAKE_CURRENT_LIST_FILE}")
execute_process(
  COMMAND ${fixed_addresses} "${fuzzer}" "-seed=${SEED}" "${limit}" -reload=0 -timeout=10
    -print_final_stats=1
    "-dict=${CMAKE_CURRENT_LIST_DIR}/records.dict" "-artifact_prefix=${work}/"
    "${work}/corpus" "${CMAKE_CURRENT_LIST_DIR}/corpus"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE log ERROR_VARIABLE log)
file(WRITE "${work}/log" "${log}")

if(status EQUAL 0)
  # The closing lines: the number of runs, the time and the coverage reached.
  string(REGEX MATCH "Done [0-9]+ runs[^\n]*" done "${log}")
  string(REGEX MATCH "#[0-9]+[^\n]*DONE[^\n]*" last "${log}")
  message(STATUS "${last}")
  message(STATUS "${done}")
  message(STATUS "Log: ${work}/log")
  return()
endif()

message("${log}")
file(GLOB inputs "${work}/crash-*" "${work}/leak-*" "${work}/timeout-*" "${work}/oom-*")
foreach(input IN LISTS inputs)
  file(READ "${input}" hex HEX)
  # 32 bytes a line.
  string(REGEX REPLACE "(................................................................)" "\\1\n"
    hex "${hex}")
  message("The input that failed, kept as ${input}; in hex:\n${hex}\n"
    "To run it alone: ${fuzzer} ${input}")
endforeach()
message(FATAL_ERROR "The records' fuzzer failed (status ${status}), seed ${SEED}")
