# veldrake-windows-x64.zip, made by `cpack` in the build folder: the run
# folder (veldrake.exe, the DLLs it needs, the sample boss as Quorvane.dll,
# Image/), the boss author's kit (include/veldrake/boss_plugin.h, a CMake
# package for find_package(Veldrake), the boss template) and the docs.
install(TARGETS veldrake Quorvane RUNTIME DESTINATION . COMPONENT bench LIBRARY DESTINATION . COMPONENT bench)
install(FILES ${VELDRAKE_WINDOWS_DLLS} DESTINATION . COMPONENT bench)
foreach(image_dir ${CMAKE_SOURCE_DIR}/assets/Image ${CMAKE_SOURCE_DIR}/bosses/quorvane/Image)
  install(DIRECTORY ${image_dir}/ DESTINATION Image COMPONENT bench FILES_MATCHING PATTERN "*.png")
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/plugin/boss_plugin.h DESTINATION include/veldrake COMPONENT dev)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/VeldrakeConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/VeldrakeWindowsConfig.cmake DESTINATION lib/cmake/Veldrake
  RENAME VeldrakeConfig.cmake COMPONENT dev)
install(FILES ${CMAKE_BINARY_DIR}/cmake/VeldrakeConfigVersion.cmake DESTINATION lib/cmake/Veldrake COMPONENT dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/bosses/template/ DESTINATION boss-template COMPONENT dev
  PATTERN "build*" EXCLUDE)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/writing-a-boss.md
  ${CMAKE_SOURCE_DIR}/docs/lab.md ${CMAKE_SOURCE_DIR}/docs/recording-format.md
  DESTINATION docs COMPONENT dev)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME veldrake)
set(CPACK_PACKAGE_VENDOR "Veldrake")
set(CPACK_PACKAGE_FILE_NAME veldrake-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
