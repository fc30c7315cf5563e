# Reads what a Windows executable's own header says of it: the machine it runs on and the
# subsystem Windows starts it in (3 a console program, 2 a GUI one, which gets no console).
#   include(PeHeader.cmake)
#   demo_read_pe_header(file.exe machine subsystem)
# The header's layout is Windows' own, the same for 32-bit and 64-bit programs up to the field
# read last: at 0x3C the offset of the "PE\0\0" signature; 4 bytes on, the machine; 24 bytes on,
# the optional header, with the subsystem at its offset 68 (its 69th byte).

# The unsigned little-endian number of `length` bytes at `offset`.
function(demo_read_le file offset length out)
  file(READ "${file}" hex OFFSET ${offset} LIMIT ${length} HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR wanted "2 * ${length}")
  if(NOT digits EQUAL wanted)
    message(FATAL_ERROR "${file}: ends before byte ${offset} + ${length} of its header")
  endif()
  set(big "")
  foreach(at RANGE 0 ${digits} 2)
    if(at LESS digits)
      string(SUBSTRING "${hex}" ${at} 2 byte)
      string(PREPEND big "${byte}")
    endif()
  endforeach()
  math(EXPR value "0x${big}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(demo_read_pe_header file machine_out subsystem_out)
  file(READ "${file}" mz LIMIT 2 HEX)
  if(NOT mz STREQUAL "4d5a")
    message(FATAL_ERROR "${file}: not a Windows executable (no MZ at its start)")
  endif()
  demo_read_le("${file}" 60 4 pe)
  file(READ "${file}" signature OFFSET ${pe} LIMIT 4 HEX)
  if(NOT signature STREQUAL "50450000")
    message(FATAL_ERROR "${file}: no PE signature at ${pe}")
  endif()
  math(EXPR at_machine "${pe} + 4")
  math(EXPR at_subsystem "${pe} + 24 + 68")
  demo_read_le("${file}" ${at_machine} 2 machine)
  demo_read_le("${file}" ${at_subsystem} 2 subsystem)
  set(${machine_out} ${machine} PARENT_SCOPE)
  set(${subsystem_out} ${subsystem} PARENT_SCOPE)
endfunction()
