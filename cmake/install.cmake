# What `cmake --install` lays out under the prefix:
#
#   <bindir>/veldrake, veldrake-lab  links to the two programs in the run folder
#   <libdir>/veldrake/             the run folder: veldrake, veldrake-lab (and
#                                  its veldrake-lab-video.so), libQuorvane.so
#                                  and Image/ side by side
#   <includedir>/veldrake/         boss_plugin.h, the one header a boss needs
#   <libdir>/cmake/Veldrake/       the CMake package: Veldrake::BossPlugin,
#                                  Veldrake::lab and the boss test functions
#   <datadir>/pkgconfig/veldrake.pc the same for plain Makefiles
#   <datadir>/veldrake/boss-template/  the smallest complete boss, which
#                                  `veldrake-lab new` makes projects from
#   <docdir>/                      the author's guide writing-a-boss.md, lab.md
#                                  (the window), recording-format.md, images/
#   <mandir>/man1/                 veldrake.1, veldrake-lab.1
#   <datadir>/bash-completion/, applications/, icons/  the lab's completion,
#                                  its desktop entry and its icon
#
# cmake/package.cmake makes the Debian package and the tarball of the same.

# The docs under the package's name, in lower case as packages are named.
if(NOT CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR share/doc/veldrake)
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELDRAKE_INSTALL_RUNDIR "${CMAKE_INSTALL_LIBDIR}/veldrake" CACHE STRING
  "Run folder under the prefix: the bench, its boss and Image/ side by side")
set(VELDRAKE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Veldrake" CACHE STRING
  "Where the Veldrake CMake package goes under the prefix")
mark_as_advanced(VELDRAKE_INSTALL_RUNDIR VELDRAKE_INSTALL_CMAKEDIR)

# ---- the run folder ---------------------------------------------------------

# The bench finds its boss through RUNPATH $ORIGIN, so the two must stay in one
# folder; its images are read relative to the working directory, so Image/
# sits there too.
install(TARGETS veldrake Quorvane
  RUNTIME DESTINATION ${VELDRAKE_INSTALL_RUNDIR} COMPONENT bench
  LIBRARY DESTINATION ${VELDRAKE_INSTALL_RUNDIR} COMPONENT bench)
foreach(image_dir ${CMAKE_SOURCE_DIR}/assets/Image ${CMAKE_SOURCE_DIR}/bosses/quorvane/Image)
  if(EXISTS ${image_dir})
    install(DIRECTORY ${image_dir}/ DESTINATION ${VELDRAKE_INSTALL_RUNDIR}/Image
      COMPONENT bench FILES_MATCHING PATTERN "*.png")
  endif()
endforeach()

# The lab finds the bench's images beside itself, in the run folder's Image/.
# It is exported too, so a boss's own CMake can run it in tests.
set_target_properties(veldrake-lab PROPERTIES EXPORT_NAME lab)
install(TARGETS veldrake-lab EXPORT VeldrakeTargets
  RUNTIME DESTINATION ${VELDRAKE_INSTALL_RUNDIR} COMPONENT bench)
# Its video encoder, loaded from beside it when it writes a clip.
install(TARGETS veldrake_lab_video
  LIBRARY DESTINATION ${VELDRAKE_INSTALL_RUNDIR} COMPONENT bench)

# ---- the commands on PATH ---------------------------------------------------

# Links rather than launchers: the loader follows a link to the real binary,
# so the bench's RUNPATH $ORIGIN is still the run folder and its boss the one
# beside it, and the lab still finds its images, its video encoder and the
# template from there; and the working directory stays the caller's, where
# the bench reads Image/ and setting.ini. Relative, so the prefix can move.
function(_veldrake_relative_to_prefix out from to)
  if(IS_ABSOLUTE "${to}")
    set(${out} "${to}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH relative /prefix/${from} /prefix/${to})
    set(${out} "${relative}" PARENT_SCOPE)
  endif()
endfunction()
_veldrake_relative_to_prefix(bin_to_run ${CMAKE_INSTALL_BINDIR} ${VELDRAKE_INSTALL_RUNDIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin-links)
foreach(program veldrake veldrake-lab)
  file(CREATE_LINK ${bin_to_run}/${program} ${CMAKE_BINARY_DIR}/bin-links/${program} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/bin-links/${program}
    DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT bench)
endforeach()

# `veldrake-lab new` copies the installed template, found from the lab's own
# folder; run from this build folder, it takes the source tree's.
_veldrake_relative_to_prefix(run_to_template ${VELDRAKE_INSTALL_RUNDIR}
  ${CMAKE_INSTALL_DATADIR}/veldrake/boss-template)
target_compile_definitions(veldrake_lab_commands PRIVATE
  VELDRAKE_LAB_TEMPLATE_FROM_LAB="${run_to_template}"
  VELDRAKE_LAB_BUILD_DIR="${CMAKE_BINARY_DIR}"
  VELDRAKE_LAB_SOURCE_TEMPLATE="${CMAKE_SOURCE_DIR}/bosses/template")

# ---- the boss author's kit --------------------------------------------------

install(FILES ${CMAKE_SOURCE_DIR}/plugin/boss_plugin.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/veldrake COMPONENT dev)

# Only an include path: a boss links nothing of the bench, it is bound by the
# bench when the bench loads.
add_library(veldrake_boss_plugin INTERFACE)
target_include_directories(veldrake_boss_plugin INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/plugin>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/veldrake>)
target_compile_features(veldrake_boss_plugin INTERFACE cxx_std_11)
set_target_properties(veldrake_boss_plugin PROPERTIES EXPORT_NAME BossPlugin)
add_library(Veldrake::BossPlugin ALIAS veldrake_boss_plugin)

install(TARGETS veldrake_boss_plugin EXPORT VeldrakeTargets COMPONENT dev)
install(EXPORT VeldrakeTargets NAMESPACE Veldrake::
  DESTINATION ${VELDRAKE_INSTALL_CMAKEDIR} COMPONENT dev)

configure_package_config_file(
  ${CMAKE_SOURCE_DIR}/cmake/VeldrakeConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/VeldrakeConfig.cmake
  INSTALL_DESTINATION ${VELDRAKE_INSTALL_CMAKEDIR}
  PATH_VARS VELDRAKE_INSTALL_RUNDIR CMAKE_INSTALL_INCLUDEDIR)
# The records are laid out for 64-bit targets, so the version file's check
# that the consumer's pointer size matches stays on.
write_basic_package_version_file(
  ${CMAKE_BINARY_DIR}/cmake/VeldrakeConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/cmake/VeldrakeConfig.cmake
  ${CMAKE_BINARY_DIR}/cmake/VeldrakeConfigVersion.cmake
  ${CMAKE_SOURCE_DIR}/cmake/VeldrakeBossTests.cmake
  ${CMAKE_SOURCE_DIR}/cmake/VeldrakeRunBossTest.cmake
  ${CMAKE_SOURCE_DIR}/cmake/VeldrakeBossTestReport.cmake
  DESTINATION ${VELDRAKE_INSTALL_CMAKEDIR} COMPONENT dev)

# pkg-config: the prefix is worked out from where the .pc file lies, so the
# file stays right under any `cmake --install --prefix`. It names no library,
# only the header, so it goes with the files that do not depend on the
# machine.
file(RELATIVE_PATH VELDRAKE_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_DATADIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" VELDRAKE_PC_TO_PREFIX "${VELDRAKE_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/veldrake.pc.in
  ${CMAKE_BINARY_DIR}/cmake/veldrake.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cmake/veldrake.pc
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pkgconfig COMPONENT dev)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/bosses/template/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/veldrake/boss-template COMPONENT dev
  PATTERN "build*" EXCLUDE)
# The author's guide and the pages it leans on (the lab, the recording
# format, the figures both quote), with the pictures they show: every
# images/... a page links to, found in the pages themselves so a picture
# added to a page is installed with it.
set(VELDRAKE_INSTALLED_DOCS writing-a-boss.md lab.md recording-format.md performance.md)
set(doc_files "")
set(doc_images "")
foreach(doc ${VELDRAKE_INSTALLED_DOCS})
  set(page ${CMAKE_SOURCE_DIR}/docs/${doc})
  list(APPEND doc_files ${page})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  file(STRINGS ${page} lines REGEX "\\]\\(images/[^)]+\\)")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "\\]\\(images/[^)]+\\)" links "${line}")
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\]\\((images/[^)]+)\\)$" "\\1" image "${link}")
      list(APPEND doc_images ${CMAKE_SOURCE_DIR}/docs/${image})
    endforeach()
  endforeach()
endforeach()
install(FILES ${doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
if(doc_images)
  list(REMOVE_DUPLICATES doc_images)
  install(FILES ${doc_images} DESTINATION ${CMAKE_INSTALL_DOCDIR}/images COMPONENT dev)
endif()

# ---- manual pages, completion, desktop entry --------------------------------

include(${CMAKE_SOURCE_DIR}/cmake/install_desktop.cmake)
