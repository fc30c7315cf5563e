# Compiles every program source as a compiler in C++98 mode does, with the project's warnings as
# errors, and checks that each stops at once with one error that names the fix.
#   cmake -DSOURCE_DIR=... -DCOMPILER=... -DFLAGS=... -P BelowCpp11.cmake
set(sources film/main.cpp film/Film.cpp motor/main.cpp motor/Motor.cpp pegawai/main.cpp
  pegawai/Pegawai.cpp common/PauseConsole.cpp)
set(failures 0)
foreach(standard IN ITEMS c++98 gnu++98)
  foreach(source IN LISTS sources)
    execute_process(
      COMMAND "${COMPILER}" -std=${standard} ${FLAGS} -Werror -fsyntax-only ${source}
      WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE said
      ERROR_VARIABLE said)
    string(REGEX MATCHALL "error:" errors "${said}")
    list(LENGTH errors error_count)
    if(result EQUAL 0 OR NOT error_count EQUAL 1 OR NOT said MATCHES "-std=c\\+\\+11")
      message(SEND_ERROR "-std=${standard} ${source}: ${error_count} errors, not one naming "
        "-std=c++11:\n${said}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH sources count)
message(STATUS "${count} sources, each in c++98 and gnu++98: ${failures} not stopped by one error")
