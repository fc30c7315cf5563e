# An exercise's check on files that do not compile alone, built as the g++ line of
# exercises/README.md builds it: it must not build either, and its first error must be in the
# learner's files, not in the check's.
#   cmake -DCOMPILER=... -DSOURCE=.../check.cpp -P DoesNotBuild.cmake
get_filename_component(folder "${SOURCE}" DIRECTORY)
execute_process(COMMAND "${COMPILER}" -fsyntax-only check.cpp WORKING_DIRECTORY "${folder}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX MATCH "[^\n]*error[^\n]*" first "${out}")
if(status EQUAL 0 OR NOT first MATCHES "(main\\.cpp|[A-Za-z]+\\.h):[0-9]+")
  message(FATAL_ERROR "${folder}: these files do not compile alone, and the check built them "
    "with status ${status}, or failed first elsewhere:\n${out}")
endif()
