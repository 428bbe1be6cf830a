# Veldrake for Windows: the boss plug-in contract of the Veldrake test bench,
# as laid out by veldrake-windows-x64.zip.
#
#   find_package(Veldrake REQUIRED)   # CMAKE_PREFIX_PATH: the unpacked zip
#   add_library(myboss SHARED myboss.cpp)
#   target_link_libraries(myboss PRIVATE Veldrake::BossPlugin)
#   set_target_properties(myboss PROPERTIES OUTPUT_NAME Quorvane PREFIX "")
#
# Veldrake::BossPlugin carries the include path of boss_plugin.h and nothing
# to link: the bench binds a boss's six operations as it starts. The lab
# and its boss tests are Linux's only, so veldrake_add_boss_test is not
# defined here. Veldrake_RUN_DIR is the folder of veldrake.exe.
get_filename_component(Veldrake_RUN_DIR "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(Veldrake_INCLUDE_DIR "${Veldrake_RUN_DIR}/include/veldrake")
if(NOT TARGET Veldrake::BossPlugin)
  add_library(Veldrake::BossPlugin INTERFACE IMPORTED)
  set_target_properties(Veldrake::BossPlugin PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${Veldrake_INCLUDE_DIR}"
    INTERFACE_COMPILE_FEATURES cxx_std_11)
endif()
