# `cpack` in the build folder: the Debian package veldrake_<version>_amd64.deb
# (`cpack -G DEB`) and a tarball of the same tree (`cpack -G TGZ`), both of
# what cmake/install.cmake installs. The package is installed under /usr:
# /usr/bin/veldrake-lab on PATH, the CMake package and veldrake.pc where
# CMake and pkg-config look without being told.
#
# The Windows build's zip (the bench, Quorvane.dll and Image\ side by side)
# is to be made here too, with its own generator settings in place of this
# return; scripts/check-package.sh then runs its sample boss under Wine.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
set(CPACK_PACKAGE_NAME veldrake)
set(CPACK_PACKAGE_VENDOR Veldrake)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Veldrake maintainers <maintainers@users.noreply.c-seed-7187df9b.example>"
  CACHE STRING "Maintainer of the packages cpack makes")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test bench and debugger for shoot-'em-up boss plug-ins")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the binaries need, found by dpkg-shlibdeps (the run
# folder's own, found through $ORIGIN, are the package's).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What an author needs to build a boss, and what `veldrake-lab new` makes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cmake, g++")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary above is the first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Veldrake runs a boss for a vertically scrolling shoot-'em-up from a plug-in
library built against one header, boss_plugin.h. The bench, veldrake, owns the
paced frame loop, the player, the playfield, the images and a diagnostic
overlay. The workbench, veldrake-lab, runs the plug-in in a process of its
own: it rewinds a fight to any frame, reloads a rebuilt boss, names a crash at
its frame and source line, records and verifies fights, checks a plug-in and
finds dodgeable paths.
.
This package holds both programs, the sample boss, the header with its CMake
and pkg-config files, the CTest functions for a boss's own tests, and the boss
template that `veldrake-lab new` makes projects from.")

set(CPACK_VELDRAKE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack_generator.cmake)

include(CPack)
