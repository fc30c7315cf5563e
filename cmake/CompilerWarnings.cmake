# One place for the warnings every target of ours is built with. DEMO_WARNINGS_AS_ERRORS turns
# them into errors; the presets set it from the CI environment variable at every configure.
option(DEMO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_library(demo_warnings INTERFACE)

if(MSVC)
  target_compile_options(demo_warnings INTERFACE /W4 /permissive-
    $<$<BOOL:${DEMO_WARNINGS_AS_ERRORS}>:/WX>)
else()
  target_compile_options(demo_warnings INTERFACE
    -Wall -Wextra -Wpedantic
    -Wconversion -Wsign-conversion  # amounts are floats and codes ints: no silent narrowing
    -Wshadow                        # parameters must not hide the fields they fill
    -Wold-style-cast -Wcast-qual
    # GCC's plain -Wcast-align is silent on targets that allow misaligned access, as all of ours.
    $<IF:$<CXX_COMPILER_ID:GNU>,-Wcast-align=strict,-Wcast-align>
    -Wnon-virtual-dtor -Woverloaded-virtual
    -Wnull-dereference
    -Wdouble-promotion              # the allowance is single precision on purpose
    -Wformat=2 -Wimplicit-fallthrough -Wundef
    $<$<CXX_COMPILER_ID:GNU>:-Wuseless-cast -Wduplicated-cond -Wduplicated-branches -Wlogical-op>
    $<$<BOOL:${DEMO_WARNINGS_AS_ERRORS}>:-Werror>)
endif()

# The copies of the programs in each C++ standard also refuse every extension that standard
# lacks, such as an attribute or a literal of a later one.
add_library(demo_strict_standard INTERFACE)
if(NOT MSVC)
  target_compile_options(demo_strict_standard INTERFACE -Wpedantic -pedantic-errors)
endif()
