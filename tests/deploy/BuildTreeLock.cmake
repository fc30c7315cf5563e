# Both `cmake --install` and cpack write the build tree's install_manifest.txt, so two deploy
# tests at once would mix their lists. CTest runs them one at a time (RESOURCE_LOCK); this lock
# makes a test that runs beside another anyway fail at once, saying so, instead.
file(LOCK "${BUILD_DIR}/install_manifest.lock" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE busy)
if(NOT busy STREQUAL "0")
  message(FATAL_ERROR "another test is installing from ${BUILD_DIR} at the same time (${busy})")
endif()
