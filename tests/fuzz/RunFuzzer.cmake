# Runs the records' fuzzer from the seed corpus beside this script, with its dictionary, in a fresh
# folder beside the fuzzer. A failing run prints its input in hex, keeps it there, and fails.
#   cmake -DFUZZER=<records_fuzz> [-DSEED=<n>] -DRUNS=<n> -P RunFuzzer.cmake     (repeatable)
#   cmake -DFUZZER=<records_fuzz> [-DSEED=<n>] -DSECONDS=<n> -P RunFuzzer.cmake
# Without SEED it takes a fresh one. Either way it ends with the command that repeats its runs.
cmake_minimum_required(VERSION 3.25)

if(NOT FUZZER OR NOT (RUNS OR SECONDS))
  message(FATAL_ERROR "usage: cmake -DFUZZER=<records_fuzz> [-DSEED=<n>] "
    "(-DRUNS=<n> | -DSECONDS=<n>) -P RunFuzzer.cmake")
endif()
if(NOT SEED)
  # libFuzzer takes seed 0 for "choose one", which only its log would tell.
  string(RANDOM LENGTH 9 ALPHABET 0123456789 SEED)
  math(EXPR SEED "${SEED} + 1")
endif()
if(RUNS)
  set(limit "-runs=${RUNS}")
  set(length "${RUNS} runs")
else()
  set(limit "-max_total_time=${SECONDS}")
  set(length "${SECONDS} s")
endif()

get_filename_component(fuzzer "${FUZZER}" ABSOLUTE)
get_filename_component(work "${fuzzer}" DIRECTORY)
set(work "${work}/fuzzing")
# New inputs go to the first corpus folder, never to the seeds in the repository.
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/corpus")

message(STATUS "Fuzzing the records from seed ${SEED}, ${length}")
# The corpus folder is this run's alone: rereading it, which libFuzzer does on a timer, would only
# make the runs depend on time.
execute_process(
  COMMAND "${fuzzer}" "-seed=${SEED}" "${limit}" -reload=0 -timeout=10
    -print_final_stats=1 "-dict=${CMAKE_CURRENT_LIST_DIR}/records.dict"
    "-artifact_prefix=${work}/" "${work}/corpus" "${CMAKE_CURRENT_LIST_DIR}/corpus"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE log ERROR_VARIABLE log)
file(WRITE "${work}/log" "${log}")

string(REGEX MATCH "stat::number_of_executed_units: *([0-9]+)" units "${log}")
set(repeat "To repeat these runs: cmake -DFUZZER=${FUZZER} -DSEED=${SEED} -DRUNS=${CMAKE_MATCH_1} "
  "-P ${CMAKE_CURRENT_LIST_FILE}")
if(status EQUAL 0)
  # libFuzzer's last lines: the coverage reached, then the runs and their time.
  string(REGEX MATCH "#[0-9]+[^\n]*DONE[^\n]*" last "${log}")
  string(REGEX MATCH "Done [0-9]+ runs[^\n]*" done "${log}")
  message(STATUS "${last}")
  message(STATUS "${done}; the whole log is ${work}/log")
  message(STATUS ${repeat})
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
message(${repeat})
message(FATAL_ERROR "The records' fuzzer failed (status ${status}) from seed ${SEED}")
