# What a desktop and a shell get besides the programs: the manual pages, the
# lab's bash completion, its desktop entry and icon (opening a boss from a
# file manager), and the package's copyright and changelog beside the docs.

# Manual pages and the changelog are installed compressed, as man and the
# package tools expect; -n leaves the time out, so a rebuild makes the same
# bytes.
find_program(VELDRAKE_GZIP gzip)
mark_as_advanced(VELDRAKE_GZIP)
function(_veldrake_install_compressed source destination component)
  get_filename_component(name ${source} NAME)
  if(NOT VELDRAKE_GZIP)
    install(FILES ${source} DESTINATION ${destination} COMPONENT ${component})
    return()
  endif()
  set(plain ${CMAKE_BINARY_DIR}/compressed/${destination}/${name})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${VELDRAKE_GZIP} -9nf ${plain}
    DEPENDS ${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${destination}/${name}" target)
  add_custom_target(compress_${target} ALL DEPENDS ${plain}.gz)
  install(FILES ${plain}.gz DESTINATION ${destination} COMPONENT ${component})
endfunction()

foreach(page veldrake.1 veldrake-lab.1)
  _veldrake_install_compressed(${CMAKE_SOURCE_DIR}/docs/man/${page} ${CMAKE_INSTALL_MANDIR}/man1 bench)
endforeach()
_veldrake_install_compressed(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_INSTALL_DOCDIR} bench)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT bench)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/veldrake-lab.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME veldrake-lab COMPONENT bench)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/veldrake-lab.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT bench)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/veldrake-lab.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT bench)
