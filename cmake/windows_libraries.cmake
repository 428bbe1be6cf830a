# The SDL2 family on Windows, through the CMake package files each installs
# (the cross-built prefix of scripts/build-windows.sh, MSYS2's or vcpkg's),
# gathered under the name the Linux build gets from pkg-config.
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_image REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
add_library(veldrake_sdl INTERFACE)
target_link_libraries(veldrake_sdl INTERFACE SDL2::SDL2 SDL2_image::SDL2_image SDL2_ttf::SDL2_ttf)
add_library(PkgConfig::SDL2 ALIAS veldrake_sdl)

# The folder of SDL2.dll, where the family's DLLs and those they need lie.
get_target_property(VELDRAKE_SDL2_DLL SDL2::SDL2 IMPORTED_LOCATION_RELEASE)
if(NOT VELDRAKE_SDL2_DLL)
  get_target_property(VELDRAKE_SDL2_DLL SDL2::SDL2 IMPORTED_LOCATION)
endif()
get_filename_component(VELDRAKE_WINDOWS_DLL_DIR "${VELDRAKE_SDL2_DLL}" DIRECTORY)
file(GLOB VELDRAKE_WINDOWS_DLLS "${VELDRAKE_WINDOWS_DLL_DIR}/*.dll")
