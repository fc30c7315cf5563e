# Each warning flag of the build against a source it exists to reject: compiled with the build's
# own warning flags and -Werror, the source must fail; compiled with the same flags but that one,
# it must compile, so that the flag is what rejects it. A flag that the build lacks, or one of
# the build's with no row here, fails too.
#   cmake -DCOMPILER=... -DCOMPILER_ID=GNU|Clang -DFLAGS=... -DOUT_DIR=... -P WarningFlags.cmake
# The compiles are optimised, as the release build is: GCC finds a null dereference only then.
cmake_minimum_required(VERSION 3.25)
list(REMOVE_ITEM FLAGS -Werror)
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")
set_property(GLOBAL PROPERTY rows "")
set_property(GLOBAL PROPERTY failures 0)

function(fail message)
  message(SEND_ERROR "${message}")
  get_property(failures GLOBAL PROPERTY failures)
  math(EXPR failures "${failures} + 1")
  set_property(GLOBAL PROPERTY failures ${failures})
endfunction()

# True when `source` compiles with `flags` and -Werror; what the compiler said goes to `said`.
function(compiles source flags out said)
  string(MAKE_C_IDENTIFIER "${source}" name)
  string(SUBSTRING "${name}" 0 40 name)
  string(MD5 hash "${source}")
  set(file "${OUT_DIR}/${name}_${hash}.cpp")
  file(WRITE "${file}" "${source}\n")
  execute_process(COMMAND "${COMPILER}" ${flags} -Werror -O2 -c "${file}" -o "${file}.o"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
  set(${said} "${output}" PARENT_SCOPE)
endfunction()

# rejects(flag source [ONLY compiler] [ALSO_IN compiler flag]): a row. ONLY: the compiler the row
# holds for; on the others the flag rejects nothing of its own. ALSO_IN: the flag that turns this
# one on too under that compiler, left out with it to show the source compiles.
function(rejects flag source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "ONLY" "ALSO_IN")
  set_property(GLOBAL APPEND PROPERTY rows "${flag}")
  if(arg_ONLY AND NOT arg_ONLY STREQUAL COMPILER_ID)
    return()
  endif()
  if(NOT flag IN_LIST FLAGS)
    fail("${flag}: not one of the build's warning flags (${FLAGS})")
    return()
  endif()
  compiles("${source}" "${FLAGS}" compiled said)
  if(compiled)
    fail("${flag}: the build's flags do not reject\n${source}")
    return()
  endif()
  set(without ${FLAGS})
  list(REMOVE_ITEM without "${flag}")
  if(arg_ALSO_IN)
    list(GET arg_ALSO_IN 0 compiler)
    list(GET arg_ALSO_IN 1 group)
    if(compiler STREQUAL COMPILER_ID)
      list(REMOVE_ITEM without "${group}")
    endif()
  endif()
  compiles("${source}" "${without}" compiled said)
  if(NOT compiled)
    fail("${flag}: without it, the source is still rejected, so it is not the cause:\n"
      "${source}\n${said}")
  endif()
endfunction()

set(quiet_old_cast [=[#pragma GCC diagnostic ignored "-Wold-style-cast"]=])

rejects(-Wall [=[int f() { int unused = 0; return 1; }]=])
rejects(-Wextra [=[int f(int unused) { return 1; }]=])
rejects(-Wpedantic [=[int zero[0];]=])
rejects(-Wconversion [=[short f(int i) { return i; }]=])
rejects(-Wsign-conversion [=[unsigned f(int i) { return i; }]=] ALSO_IN Clang -Wconversion)
rejects(-Wshadow [=[int f(int a) { int r = a; { int r = 2; a += r; } return r + a; }]=])
rejects(-Wold-style-cast [=[int f(double d) { return (int)d; }]=])
# Clang's -Wcast-align looks only at C casts, which the build rejects anyway; this one is quiet.
rejects(-Wcast-align "${quiet_old_cast}\nint f(char* p) { return *(int*)p; }" ONLY Clang)
rejects(-Wcast-align=strict [=[int f(char* p) { return *reinterpret_cast<int*>(p); }]=] ONLY GNU)
rejects(-Wcast-qual "${quiet_old_cast}\nchar* f(const char* p) { return (char*)p; }")
rejects(-Wnon-virtual-dtor [=[struct B { virtual int f() { return 1; } };]=])
rejects(-Woverloaded-virtual [=[
struct B { virtual ~B() = default; virtual int f(int) { return 1; } };
struct D : B { int f(double) { return 2; } };]=] ALSO_IN Clang -Wall)
# Clang warns of a null dereference that it sees whether asked or not.
rejects(-Wnull-dereference [=[int f() { int* p = nullptr; return *p; }]=] ONLY GNU)
rejects(-Wdouble-promotion [=[double f(float x) { return x * 2.0; }]=])
rejects(-Wformat=2 [=[
#include <cstdio>
void f(const char* format, int x) { std::printf(format, x); }]=])
rejects(-Wimplicit-fallthrough [=[
int f(int a) {
  int r = 0;
  switch (a) {
    case 1:
      r = 1;
    case 2:
      r += 2;
      break;
    default:
      break;
  }
  return r;
}]=] ALSO_IN GNU -Wextra)
rejects(-Wundef "#if DEMO_NEVER_DEFINED\n#endif")
rejects(-Wuseless-cast [=[int f(int i) { return static_cast<int>(i); }]=] ONLY GNU)
rejects(-Wduplicated-cond [=[
int f(int a) {
  if (a == 1) {
    return 1;
  } else if (a == 1) {
    return 2;
  }
  return 0;
}]=] ONLY GNU)
rejects(-Wduplicated-branches [=[
int f(int a) {
  int r = 0;
  if (a > 0) {
    r = 1;
  } else {
    r = 1;
  }
  return r;
}]=] ONLY GNU)
rejects(-Wlogical-op [=[int f(int a) { return a == 1 && a == 1; }]=] ONLY GNU)

get_property(rows GLOBAL PROPERTY rows)
foreach(flag IN LISTS FLAGS)
  if(NOT flag IN_LIST rows)
    fail("${flag}: a flag of the build with no source here that it rejects")
  endif()
endforeach()
get_property(failures GLOBAL PROPERTY failures)
list(LENGTH FLAGS count)
message(STATUS "${COMPILER_ID}: ${count} warning flags, ${failures} failures")
