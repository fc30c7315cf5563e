# Every Windows program given, as built, installed and unpacked, is a console program by its own
# header. One linked as a GUI program (-mwindows) still passes every run on pipes, but a
# double-click gives it no console, so its text is never seen.
#   cmake -DPROGRAMS=a.exe;b.exe -P ConsolePrograms.cmake
include("${CMAKE_CURRENT_LIST_DIR}/PeHeader.cmake")
set(console 3)  # IMAGE_SUBSYSTEM_WINDOWS_CUI
set(failures 0)
foreach(program IN LISTS PROGRAMS)
  demo_read_pe_header("${program}" machine subsystem)
  if(NOT subsystem EQUAL console)
    message(SEND_ERROR "${program}: subsystem ${subsystem}, not a console program (${console})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
list(LENGTH PROGRAMS count)
message(STATUS "${count} programs, ${failures} not console programs")
