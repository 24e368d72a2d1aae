# The installed package: what a game of its own links against, under one
# prefix (cmake --install build/win32 --prefix DIR, or make install PREFIX=DIR).
#   lib/libqk.a                          the library (portable core included)
#   lib/qk/qk_library_resources.obj      the library's own resources: the settings dialog
#   lib/qk/qk_default_resources.obj      icon 101 and menu 141, defaults a game may replace
#   include/qk/...                       the headers, by their folders in the source tree
#   share/qk/resources/                  the defaults' script and icon, to copy and change
#   share/qk/Data/System/                the files the library itself reads at run time
#   lib/cmake/QK/QKConfig.cmake          find_package(QK): QK::qk, QK::default_resources, qk_game_data
#   lib/cmake/QK/QKConfigVersion.cmake   the library's version (what VersionGet reports)
#   share/qk/mingw-i686.cmake            the cross toolchain a game configures with
# A game includes core/win32/qk.h (the library object and the host hooks);
# every header it reaches is installed with it.
install(TARGETS qk ARCHIVE DESTINATION lib)
install(FILES $<TARGET_OBJECTS:qk_library_resources> DESTINATION lib/qk RENAME qk_library_resources.obj)
install(FILES $<TARGET_OBJECTS:qk_resources> DESTINATION lib/qk RENAME qk_default_resources.obj)
foreach(folder core display model import anim render anim2d sound)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/ DESTINATION include/qk/${folder}
    FILES_MATCHING PATTERN "*.h" PATTERN "native" EXCLUDE)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/host/resources.rc ${CMAKE_SOURCE_DIR}/host/qk.ico DESTINATION share/qk/resources)
# The effects as the build compiles them, and the library's bitmaps, which
# the demo-data step writes beside them (make install runs it first).
install(DIRECTORY ${CMAKE_BINARY_DIR}/Data/System DESTINATION share/qk/Data
  PATTERN "*.pam" EXCLUDE PATTERN "*.ppm" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/package/QKConfig.cmake DESTINATION lib/cmake/QK)

# The package version is the library's own, read from the one place that
# states it, so find_package(QK 2008.0217) asks for what VersionGet says.
file(STRINGS ${CMAKE_SOURCE_DIR}/core/lib_core.h _qk_version_line REGEX "VersionGet\\(\\) { return \"[0-9.]+\"")
string(REGEX REPLACE ".*return \"([0-9.]+)\".*" "\\1" QK_PACKAGE_VERSION "${_qk_version_line}")
if(NOT QK_PACKAGE_VERSION MATCHES "^[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "the library's version was not found in core/lib_core.h")
endif()
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QKConfigVersion.cmake VERSION ${QK_PACKAGE_VERSION}
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/QKConfigVersion.cmake DESTINATION lib/cmake/QK)
# The toolchain without the project's Wine runner: a game outside the source
# tree has only the package.
file(READ ${CMAKE_SOURCE_DIR}/cmake/mingw-i686.cmake _qk_toolchain)
string(REGEX REPLACE "\nset\\(CMAKE_CROSSCOMPILING_EMULATOR[^\n]*" "" _qk_toolchain "${_qk_toolchain}")
file(WRITE ${CMAKE_BINARY_DIR}/package/mingw-i686.cmake "${_qk_toolchain}")
install(FILES ${CMAKE_BINARY_DIR}/package/mingw-i686.cmake DESTINATION share/qk)
