# The bench for 64-bit Windows: veldrake.exe with the sample boss as
# Quorvane.dll, the SDL2 family's DLLs and Image/ side by side in the build
# folder, which is the run folder as on Linux.

# The bench binds the boss from the DLL beside it as it starts, so it links
# no boss; a desktop program (no console window of its own).
add_executable(veldrake WIN32 app/main.cpp app/boss_bound.cpp)
target_link_libraries(veldrake PRIVATE veldrake_app)

# The name the bench looks for first; MinGW would make it libQuorvane.dll.
set_target_properties(Quorvane StressBoss PROPERTIES PREFIX "")

add_dependencies(veldrake veldrake_images Quorvane)

# The DLLs the bench needs, beside it: Windows looks for them there first.
add_custom_target(veldrake_dlls ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELDRAKE_WINDOWS_DLLS} ${CMAKE_BINARY_DIR}
  COMMENT "Laying out the SDL2 family's DLLs")
add_dependencies(veldrake veldrake_dlls)

if(VELDRAKE_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
include(${CMAKE_SOURCE_DIR}/cmake/windows_package.cmake)

# The stand-in boss that times the passes (tools/wine_pacing_probe.sh).
if(VELDRAKE_TESTS)
  add_library(pass_probe_boss SHARED tools/pass_probe_boss_windows.cpp)
  target_include_directories(pass_probe_boss PRIVATE ${CMAKE_SOURCE_DIR}/plugin)
  set_target_properties(pass_probe_boss PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endif()
