# What a user gets: the three programs in bin/ and, outside Windows, the PAUSE command beside
# them, so that a program run from the installed bin/ on PATH really pauses. CPack packs the same
# rules: a ZIP for Windows, a .tar.gz elsewhere.
install(TARGETS ${DEMO_PROGRAMS} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(NOT WIN32)
  install(PROGRAMS tools/PAUSE DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

# The architecture is part of every package's name, so that a package from a build of the other
# architecture cannot pass for this one. (CPack's own Windows name says win32 for every MinGW
# build.)
if(WIN32)
  math(EXPR demo_bits "8 * ${CMAKE_SIZEOF_VOID_P}")
  set(CPACK_SYSTEM_NAME "win${demo_bits}")
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_SYSTEM_NAME "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_GENERATOR TGZ)
endif()
# CPack's own module reuses CPACK_PACKAGE_FILE_NAME for the source package, so the name is kept
# here too.
set(DEMO_PACKAGE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_PACKAGE_FILE_NAME "${DEMO_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "record_demos")
# A user gets the programs without their debugging information.
set(CPACK_STRIP_FILES TRUE)

if(WIN32)
  # A Windows user unpacks the ZIP and reads README.txt first; Notepad on older Windows wants CR LF.
  # It belongs to the package only, not to a plain install.
  configure_file(cmake/PackageReadme.txt.in PackageReadme/README.txt NEWLINE_STYLE CRLF @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/PackageReadme/README.txt" DESTINATION .
    COMPONENT package_readme EXCLUDE_FROM_ALL)
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};package_readme;/")
endif()

include(CPack)
