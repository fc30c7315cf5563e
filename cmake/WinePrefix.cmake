# The Wine prefix and server of one Windows build folder, so that its tests run under Wine with
# nothing set up by hand. Wine's own start-up noise goes to logs beside the prefix.
#   cmake -DACTION=make|start|stop -DWINE=... -DWINESERVER=... -DPREFIX=... -DARCH=win64|win32
#         -P WinePrefix.cmake
# make (at every build, and when ctest starts) makes the prefix again when it does not fit the Wine
# that is installed now, and else does nothing; it never fails the build, since building needs no
# Wine: what went wrong is said again by start, the tests' first step, which fails with it.
# start runs the prefix's server until stop, the tests' last step, ends it. Nothing is written
# outside the build folder: Wine's menu builder, which adds the prefix's programs to the desktop's
# menus in HOME, is off in these prefixes.
cmake_minimum_required(VERSION 3.25)

get_filename_component(build_dir "${PREFIX}" DIRECTORY)
set(prefix_log "${build_dir}/wine-prefix.log")
set(server_log "${build_dir}/wine-server.log")
set(services_log "${build_dir}/wine-services.log")
set(desktop_log "${build_dir}/wine-desktop.log")
set(ready "${PREFIX}/.ready")
set(no_menus "WINEDLLOVERRIDES=winemenubuilder.exe=d")
if(ARCH STREQUAL "win32")
  set(bits 32)
else()
  set(bits 64)
endif()

# What to install, for each way the prefix can be missing.
if(bits EQUAL 32)
  set(install_wine "Install it (on Debian, as root: dpkg --add-architecture i386 && apt-get update "
    "&& apt-get install wine wine64 wine32:i386)")
else()
  set(install_wine "Install it (on Debian, as root: apt-get update && apt-get install wine wine64)")
endif()
string(CONCAT install_wine ${install_wine})

function(wine_run)
  cmake_parse_arguments(PARSE_ARGV 0 run "" "LOG;RESULT;TIMEOUT" "COMMAND")
  if(NOT run_TIMEOUT)
    set(run_TIMEOUT 120)
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "WINEPREFIX=${PREFIX}" "${no_menus}" ${run_COMMAND}
    INPUT_FILE /dev/null OUTPUT_FILE "${run_LOG}" ERROR_FILE "${run_LOG}"
    RESULT_VARIABLE result TIMEOUT ${run_TIMEOUT})
  set(${run_RESULT} "${result}" PARENT_SCOPE)
endfunction()

# What the prefix was made by: this script, the prefix's architecture, Wine's version, and its
# loaders and servers as installed. Installing 32-bit Wine beside 64-bit Wine adds a loader (on Debian,
# wine32:i386 adds /usr/lib/wine/wine), and a 64-bit prefix made before that has no 32-bit half,
# so even its 64-bit programs fail to load (kernel32.dll, status c0000135); another version of
# Wine replaces them all.
function(wine_fingerprint out)
  execute_process(COMMAND "${WINE}" --version OUTPUT_VARIABLE version ERROR_QUIET
    OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT 60)
  file(SHA256 "${CMAKE_CURRENT_LIST_FILE}" script)
  set(lines "${ARCH}" "${version}" "WinePrefix.cmake ${script}")
  set(dirs "")
  foreach(program IN ITEMS "${WINE}" "${WINESERVER}")
    file(REAL_PATH "${program}" real)
    get_filename_component(dir "${real}" DIRECTORY)
    list(APPEND dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(dir IN LISTS dirs)
    foreach(name IN ITEMS wine wine64 wine-preloader wine64-preloader wineserver wineserver32
                          wineserver64)
      if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
        file(SIZE "${dir}/${name}" size)
        file(TIMESTAMP "${dir}/${name}" time "%Y-%m-%dT%H:%M:%S" UTC)
        list(APPEND lines "${dir}/${name} ${size} ${time}")
      endif()
    endforeach()
  endforeach()
  list(JOIN lines "\n" lines)
  set(${out} "${lines}\n" PARENT_SCOPE)
endfunction()

# Why the prefix is not ready, with the fix, or nothing when it is.
function(prefix_problem out)
  set(problem "")
  if(NOT WINE OR NOT WINESERVER)
    string(CONCAT problem "Wine is not installed, so the Windows tests cannot run. "
      "${install_wine}, then run the workflow again: configuring again finds Wine.")
  elseif(NOT EXISTS "${prefix_log}")
    string(CONCAT problem "The build makes the Wine prefix ${PREFIX}, and has not run yet: build "
      "first (the workflow does).")
  elseif(NOT EXISTS "${ready}")
    string(CONCAT problem "Wine could not make the ${bits}-bit prefix ${PREFIX}; what it said "
      "is in ${prefix_log}.")
    if(bits EQUAL 32)
      string(APPEND problem " The 32-bit build needs 32-bit Wine. ")
    else()
      string(APPEND problem " ")
    endif()
    string(APPEND problem "${install_wine}, then run the workflow again: building again makes the "
      "prefix.")
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

if(ACTION STREQUAL "make")
  if(NOT WINE OR NOT WINESERVER)
    return()  # start says what to install
  endif()
  wine_fingerprint(fingerprint)
  if(EXISTS "${ready}")
    file(READ "${ready}" made_by)
    if(made_by STREQUAL fingerprint)
      return()
    endif()
    message(STATUS "The Wine prefix ${PREFIX} was made by another Wine installation than the one "
      "installed now, or by another version of this script; making it again.")
    # A server still running for the old prefix would serve the new one from its old registry.
    wine_run(COMMAND "${WINESERVER}" --kill LOG "${server_log}" RESULT ignored)
    wine_run(COMMAND "${WINESERVER}" --wait LOG "${server_log}" RESULT ignored TIMEOUT 60)
  endif()
  # A prefix made before 32-bit Wine was installed cannot run 32-bit programs, so the 32-bit build
  # has a pure 32-bit prefix: Wine makes that only when it can run it.
  file(REMOVE_RECURSE "${PREFIX}")
  wine_run(COMMAND "WINEARCH=${ARCH}" "WINEDEBUG=fixme-all" "${WINE}" wineboot --init
    LOG "${prefix_log}" RESULT result)
  # The menu builder stays off for whatever runs in the prefix later, with or without the
  # variable, such as the README's run command; and Wine's services no longer start it, which
  # they would try at each start, saying that it failed. /reg: picks the prefix's own half of
  # the registry, whichever loader runs reg.
  if(result EQUAL 0)
    wine_run(COMMAND "WINEDEBUG=-all" "${WINE}" reg add "HKCU\\Software\\Wine\\DllOverrides"
      /v winemenubuilder.exe /t REG_SZ /d d /f LOG "${prefix_log}.menus" RESULT result)
  endif()
  if(result EQUAL 0)
    wine_run(COMMAND "WINEDEBUG=-all" "${WINE}" reg delete
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServices"
      /v winemenubuilder /f /reg:${bits} LOG "${prefix_log}.menus" RESULT result)
  endif()
  if(result EQUAL 0)
    file(REMOVE "${prefix_log}.menus")  # what reg said, kept when it failed
  endif()
  # The server writes the registry when it ends; wait for that, so that no server is left.
  wine_run(COMMAND "${WINESERVER}" --wait LOG "${server_log}" RESULT ignored TIMEOUT 60)
  set(registry "${PREFIX}/system.reg")
  if(result EQUAL 0 AND EXISTS "${registry}"
     AND EXISTS "${PREFIX}/drive_c/windows/system32/kernel32.dll")
    file(STRINGS "${registry}" arch REGEX "^#arch=")
    if(arch STREQUAL "#arch=${ARCH}")
      file(WRITE "${ready}" "${fingerprint}")
    endif()
  endif()
  prefix_problem(problem)
  if(problem)
    message(WARNING "${problem}")
  endif()
elseif(ACTION STREQUAL "start")
  prefix_problem(problem)
  if(problem)
    message(FATAL_ERROR "${problem}")
  endif()
  # A persistent server, so that no test waits for Wine to start. Its output goes to a log, not to
  # ctest's pipe, which would otherwise stay open as long as the server runs. A server may be
  # running already: one that listing the tests or a program run outside the fixture started,
  # which ends a few seconds after its last program, or one that a stopped run left, which never
  # ends on its own.
  foreach(attempt RANGE 1 10)
    wine_run(COMMAND "${WINESERVER}" --persistent LOG "${server_log}" RESULT result)
    if(NOT result EQUAL 2)
      break()
    endif()
    message(STATUS "A Wine server is running for ${PREFIX} already; waiting for it to end.")
    wine_run(COMMAND "${WINESERVER}" --wait LOG "${server_log}" RESULT ended TIMEOUT 30)
    if(NOT ended EQUAL 0)
      message(STATUS "It did not end in 30 s, so an earlier run left it; stopping it.")
      wine_run(COMMAND "${WINESERVER}" --kill LOG "${server_log}" RESULT ignored)
      wine_run(COMMAND "${WINESERVER}" --wait LOG "${server_log}" RESULT ignored TIMEOUT 60)
    endif()
  endforeach()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The Wine server for ${PREFIX} did not start (${result}); what it said is "
      "in ${server_log}. If another run of these tests is using this build folder, wait for it "
      "to end; otherwise stop the server with: WINEPREFIX=${PREFIX} wineserver -k")
  endif()
  # The first program under a new server starts Wine's services, which keep their output open as
  # long as the server runs; started here, they hold the log, not the pipe of a test.
  wine_run(COMMAND "WINEDEBUG=fixme-all" "${WINE}" wineboot --init LOG "${services_log}"
    RESULT result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Wine's services did not start in ${PREFIX} (${result}); what Wine said "
      "is in ${services_log}.")
  endif()
  # Wine's desktop process starts with the first program that needs a desktop, as that program's
  # child: inside the job of a test that counts what its run started, and ended with it. Started
  # here, it belongs to the server and lives as long as it.
  wine_run(COMMAND "WINEDEBUG=fixme-all" "${WINE}" start explorer.exe /desktop LOG "${desktop_log}"
    RESULT result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Wine's desktop did not start in ${PREFIX} (${result}); what Wine said is "
      "in ${desktop_log}.")
  endif()
  message(STATUS "Wine server running for ${PREFIX}")
elseif(ACTION STREQUAL "stop")
  if(NOT WINESERVER OR NOT EXISTS "${PREFIX}")
    return()  # nothing was started
  endif()
  wine_run(COMMAND "${WINESERVER}" --kill LOG "${server_log}" RESULT ignored)
  wine_run(COMMAND "${WINESERVER}" --wait LOG "${server_log}" RESULT result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The Wine server for ${PREFIX} did not end (${result}).")
  endif()
else()
  message(FATAL_ERROR "unknown ACTION '${ACTION}'")
endif()
