# The installed package: what a game of its own links against, under one
# prefix (cmake --install build/win32 --prefix DIR, or make install PREFIX=DIR).
#   lib/libqk.a                          the library (portable core included)
#   lib/qk/qk_library_resources.obj      the library's own resources: the settings dialog
#   lib/qk/qk_default_resources.obj      icon 101 and menu 141, defaults a game may replace
#   include/qk/...                       the headers, by their folders in the source tree
#   share/qk/resources/                  the defaults' script and icon, to copy and change
#   share/qk/Data/System/                the files the library itself reads at run time
#   lib/cmake/QK/QKConfig.cmake          find_package(QK): QK::qk, QK::default_resources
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
