# find_package(QK) for a game built with MinGW-w64 (i686) against an installed
# QK library. A game needs one line:
#   target_link_libraries(game PRIVATE QK::qk QK::default_resources)
# QK::qk brings the headers, the compile settings the headers expect, the
# settings dialog's resources and the system libraries; QK::default_resources
# brings icon 101 and menu 141 (leave it out and link your own resource script
# with those numbers instead). QK_DATA_DIR is the folder whose System/ a game
# copies into its own Data folder; qk_game_data(game) does that at every build,
# with the game's own Data folder:
#   qk_game_data(game)               Data/ beside CMakeLists.txt
#   qk_game_data(game DATA_DIR dir)  another folder
get_filename_component(_qk_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET QK::qk)
  add_library(QK::qk STATIC IMPORTED)
  set_target_properties(QK::qk PROPERTIES
    IMPORTED_LOCATION "${_qk_prefix}/lib/libqk.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_qk_prefix}/include/qk"
    INTERFACE_COMPILE_FEATURES cxx_std_17
    # Literals in code page 932, what the ANSI APIs take on a Japanese Windows;
    # SSE2 arithmetic, as the library was built with.
    INTERFACE_COMPILE_DEFINITIONS "QKL_EXEC_CP932;WIN32_LEAN_AND_MEAN;NOMINMAX"
    INTERFACE_COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=CP932;-msse2;-mfpmath=sse;-ffp-contract=off"
    # One executable with no MinGW run-time DLLs beside it.
    INTERFACE_LINK_OPTIONS "-static;-static-libgcc;-static-libstdc++"
    # A static library cannot carry resources: the dialog's object goes on the link line itself.
    INTERFACE_LINK_LIBRARIES "${_qk_prefix}/lib/qk/qk_library_resources.obj;z;d3dx9;d3d9;dsound;vfw32;winmm;comctl32;gdi32;user32")
  add_library(QK::default_resources INTERFACE IMPORTED)
  set_target_properties(QK::default_resources PROPERTIES
    INTERFACE_LINK_LIBRARIES "${_qk_prefix}/lib/qk/qk_default_resources.obj")
endif()

set(QK_DATA_DIR "${_qk_prefix}/share/qk/Data")
set(QK_TOOLCHAIN_FILE "${_qk_prefix}/share/qk/mingw-i686.cmake")

# The game's Data folder and the library's System folder beside the program,
# copied at every build rather than once at configure time, so a file added
# to Data is in the next build.
function(qk_game_data target)
  cmake_parse_arguments(_qk "" "DATA_DIR" "" ${ARGN})
  if(NOT _qk_DATA_DIR)
    set(_qk_DATA_DIR "${CMAKE_CURRENT_SOURCE_DIR}/Data")
  endif()
  set(_qk_out "${CMAKE_CURRENT_BINARY_DIR}/Data")  # where the program runs from
  set(_qk_copy)
  if(EXISTS "${_qk_DATA_DIR}")
    set(_qk_copy COMMAND ${CMAKE_COMMAND} -E copy_directory "${_qk_DATA_DIR}" "${_qk_out}")
  endif()
  add_custom_target(${target}_data ALL
    ${_qk_copy}
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${QK_DATA_DIR}/System" "${_qk_out}/System"
    COMMENT "Data folder of ${target}"
    VERBATIM)
  add_dependencies(${target} ${target}_data)
endfunction()
set(QK_FOUND TRUE)
unset(_qk_prefix)
