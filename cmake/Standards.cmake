# The C++ standards the programs are built in besides the compiler's default: "11" is ISO C++11,
# "gnu11" the same with the GNU dialect.
set(DEMO_PROGRAM_STANDARDS "" CACHE STRING
  "C++ standards to build a copy of each program in, such as 11;14;gnu11 (the presets set them)")

# The folder the copies stand in. A build of several configurations (Visual Studio) has one for
# each, as for the programs, so this is a generator expression: for properties and definitions.
get_property(demo_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
set(DEMO_STANDARD_COPY_DIR
  "${PROJECT_BINARY_DIR}/standards$<$<BOOL:${demo_multi_config}>:/$<CONFIG>>")

# The target's name suffix for a standard of DEMO_PROGRAM_STANDARDS: cxx11 or gnu11.
function(demo_standard_suffix standard out)
  if(NOT standard MATCHES "^(gnu)?([0-9][0-9])$")
    message(FATAL_ERROR "DEMO_PROGRAM_STANDARDS: \"${standard}\" is not of the form 11 or gnu11")
  endif()
  if(CMAKE_MATCH_1)
    set(${out} "gnu${CMAKE_MATCH_2}" PARENT_SCOPE)
  else()
    set(${out} "cxx${CMAKE_MATCH_2}" PARENT_SCOPE)
  endif()
endfunction()

# Builds the target in the standard, exactly: a compiler that lacks it stops the build. The target
# refuses every extension its standard lacks. It is built at -O0, as in an IDE's debug build:
# there, before C++17, a constexpr member that a reference binds to has no definition to link
# against, which optimising hides. It stays out of the compile commands, so that clang-tidy reads
# each source once.
function(demo_build_in_standard target standard)
  string(REGEX MATCH "[0-9]+$" number "${standard}")
  if(standard MATCHES "^gnu")
    set(extensions ON)
  else()
    set(extensions OFF)
  endif()
  set_target_properties(${target} PROPERTIES CXX_STANDARD ${number} CXX_STANDARD_REQUIRED ON
    CXX_EXTENSIONS ${extensions} EXPORT_COMPILE_COMMANDS OFF)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CXX_COMPILER_ID:MSVC>>:-O0>)
  target_link_libraries(${target} PRIVATE demo_warnings demo_strict_standard)
endfunction()
