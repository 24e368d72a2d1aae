# The Win32 library, the demo host and the tests that run under Wine.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR}/host")

# One library holding the portable core too: the core calls back into the
# platform functions defined here.
# The Win32 halves, one list per subsystem folder.
set(QKL_WIN32_CORE_SOURCES
  core/win32/lib.cpp
  core/win32/log_window.cpp
  core/win32/main_loop.cpp
  core/win32/platform_win32.cpp
  core/win32/wide.cpp
)
set(QKL_WIN32_DISPLAY_SOURCES
  display/win32/back_buffer.cpp
  display/win32/device.cpp
  display/win32/enumeration.cpp
  display/win32/settings_dialog.cpp
  display/win32/window.cpp
)
set(QKL_WIN32_MODEL_SOURCES
  model/win32/model3_render.cpp
)
set(QKL_WIN32_IMPORT_SOURCES
  import/win32/x_mesh.cpp
)
set(QKL_WIN32_ANIM_SOURCES
  anim/win32/buffers.cpp
)
set(QKL_WIN32_RENDER_SOURCES
  render/win32/bump.cpp
  render/win32/frame_render.cpp
  render/win32/images.cpp
  render/win32/model_draw.cpp
  render/win32/patch_draw.cpp
  render/win32/static_draw.cpp
  render/win32/shader_mode.cpp
  render/win32/shadows.cpp
  render/win32/text.cpp
  render/win32/texture_handles.cpp
  render/win32/texture_load.cpp
  render/win32/toon.cpp
)
set(QKL_WIN32_ANIM2D_SOURCES
  anim2d/win32/movie.cpp
  anim2d/win32/scene_frame.cpp
  anim2d/win32/anim2d_draw.cpp
)
set(QKL_WIN32_SOUND_SOURCES
  sound/win32/sound_device.cpp
)
add_library(qk STATIC
  $<TARGET_OBJECTS:qk_core>
  ${QKL_WIN32_CORE_SOURCES} ${QKL_WIN32_DISPLAY_SOURCES} ${QKL_WIN32_MODEL_SOURCES} ${QKL_WIN32_IMPORT_SOURCES}
  ${QKL_WIN32_ANIM_SOURCES} ${QKL_WIN32_RENDER_SOURCES} ${QKL_WIN32_ANIM2D_SOURCES} ${QKL_WIN32_SOUND_SOURCES}
)
target_link_libraries(qk PUBLIC qkl_flags ZLIB::ZLIB d3dx9 d3d9 dsound vfw32 winmm comctl32 gdi32 user32)

# The library's own resources (the settings dialog): every program that links
# the library links these too, since a static library cannot carry resources.
add_library(qk_library_resources OBJECT display/win32/library.rc)

# Icon 101 and menu 141 of the demo host, the defaults a game replaces with its own.
add_library(qk_resources OBJECT host/resources.rc)

add_executable(qk_demo WIN32 host/demo.cpp $<TARGET_OBJECTS:qk_resources> $<TARGET_OBJECTS:qk_library_resources>)
target_link_libraries(qk_demo PRIVATE qk)

# The gallery of render modes and effects (make screenshot): the demo's Data
# folder, one scene after another, pictures into the folder it is given.
add_executable(qk_gallery WIN32 host/gallery.cpp $<TARGET_OBJECTS:qk_resources> $<TARGET_OBJECTS:qk_library_resources>)
target_link_libraries(qk_gallery PRIVATE qk)

# The effect files: their sources and the compiled binaries fxpack makes
# from them, in the System/HLSL folder of the Data folder beside the programs.
add_executable(qk_fxpack tools/win32/fxpack.cpp)
target_link_libraries(qk_fxpack PRIVATE qk_fx d3dx9)
set(QKL_HLSL_DIR ${CMAKE_BINARY_DIR}/Data/System/HLSL)
set(QKL_EFFECT_SOURCES)
set(QKL_EFFECT_OUTPUTS)
foreach(effect Bone BumpGround BumpMap HLSL_2D Reflection)
  list(APPEND QKL_EFFECT_SOURCES ${CMAKE_SOURCE_DIR}/data/System/HLSL/${effect}.fx)
  list(APPEND QKL_EFFECT_OUTPUTS ${QKL_HLSL_DIR}/${effect}.fx ${QKL_HLSL_DIR}/${effect}.fxo)
endforeach()
add_custom_command(OUTPUT ${QKL_EFFECT_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QKL_HLSL_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${QKL_EFFECT_SOURCES} ${QKL_HLSL_DIR}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh $<TARGET_FILE:qk_fxpack> ${QKL_HLSL_DIR} ${QKL_EFFECT_SOURCES}
  DEPENDS qk_fxpack ${QKL_EFFECT_SOURCES}
  COMMENT "Compiling the effect files"
  VERBATIM)
add_custom_target(qk_effects ALL DEPENDS ${QKL_EFFECT_OUTPUTS})

add_subdirectory(tests/win)

# Timed harness of the demo scene under Wine (make bench).
add_executable(qk_frame_bench bench/win/frame_bench.cpp host/demo.cpp $<TARGET_OBJECTS:qk_resources>
  $<TARGET_OBJECTS:qk_library_resources>)
target_link_libraries(qk_frame_bench PRIVATE qk psapi)

# Its control: the same kinds of device resources made and released by a bare
# Direct3D program, to tell the driver's memory from the library's (make bench).
add_executable(qk_driver_memory bench/win/driver_memory.cpp)
target_link_libraries(qk_driver_memory PRIVATE qkl_flags d3d9 d3dx9)

# The inspector for Windows, run under Wine (scripts/wine-run.sh): the same
# JSON as the native one, with the platform's mesh and image loaders.
add_executable(qkinfo tools/qkinfo.cpp tools/win32/tool_host_win.cpp tools/win32/text_convert_win.cpp tools/model_digest.cpp
  tools/sha256.cpp $<TARGET_OBJECTS:qk_resources> $<TARGET_OBJECTS:qk_library_resources>)
target_link_libraries(qkinfo PRIVATE qk)
add_test(NAME qkinfo_exe COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/qkinfo_exe_test.sh ${CMAKE_SOURCE_DIR}
  ${CMAKE_SOURCE_DIR}/build/native/tools $<TARGET_FILE:qkinfo> $<TARGET_FILE:qkpmake>)
set_tests_properties(qkinfo_exe PROPERTIES TIMEOUT 240)

# qkpmake for Windows: converts what only the platform's loaders read (.x) into QKP.
add_executable(qkpmake tools/qkpmake.cpp tools/win32/tool_host_win.cpp tools/win32/text_convert_win.cpp
  tools/qkp_write.cpp tools/qkp_convert.cpp tools/import_write.cpp $<TARGET_OBJECTS:qk_resources> $<TARGET_OBJECTS:qk_library_resources>)
target_link_libraries(qkpmake PRIVATE qk)

# The skin pass in the 32-bit build against its memory floor (make bench).
add_executable(qk_skin_bench bench/win/skin_bench.cpp)
target_link_libraries(qk_skin_bench PRIVATE qk)

# The .x loader against D3DX's own load time, file by file (make bench).
add_executable(qk_x_load_bench bench/win/x_load_bench.cpp $<TARGET_OBJECTS:qk_resources> $<TARGET_OBJECTS:qk_library_resources>)
target_link_libraries(qk_x_load_bench PRIVATE qk)

include(${CMAKE_SOURCE_DIR}/cmake/install.cmake)
