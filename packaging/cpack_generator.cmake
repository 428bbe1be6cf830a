# Read by cpack for each generator it runs: what one kind of package holds
# and the others do not.
if(CPACK_GENERATOR STREQUAL "DEB")
  # lintian's notes on what it flags that is meant so.
  set(CPACK_INSTALLED_DIRECTORIES "${CPACK_VELDRAKE_PACKAGING_DIR}/lintian;usr/share/lintian/overrides")
endif()
