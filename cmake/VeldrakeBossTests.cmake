# CTest tests that hold a boss to a recorded fight and to the lab's checklist,
# for a boss's own CI. Part of the installed Veldrake package:
#
#   find_package(Veldrake REQUIRED)
#   enable_testing()
#   veldrake_add_boss_test(NAME fight TARGET myboss RECORDING recordings/fight.vrec)
#   veldrake_add_boss_check(myboss)
#
# veldrake_add_boss_test(NAME <test> TARGET <boss target> RECORDING <file> [FRAMES <n>])
#   A test <test> that runs `veldrake-lab verify <file> <the built boss>`: it
#   passes while the boss still fights exactly as recorded. A relative file is
#   taken from the current source folder, so the recording is committed with
#   the boss. The build target <test>_record writes (or rewrites) the
#   recording from the boss as built now: <n> frames (default 3540, a minute)
#   with the player holding still and firing.
#
# veldrake_add_boss_check(<boss target> [NAME <test>])
#   A test (default <boss target>_check) that runs `veldrake-lab check` on the
#   built boss: exports, slots, images, null shots, determinism, allocations
#   in the frame exports, export time and shots lost off screen.
#
# Both run in the folder the boss is built into, where its Image/ lies.

function(veldrake_add_boss_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;TARGET;RECORDING;FRAMES" "")
  foreach(required NAME TARGET RECORDING)
    if(NOT ARG_${required})
      message(FATAL_ERROR "veldrake_add_boss_test: ${required} is missing")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "veldrake_add_boss_test: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${ARG_TARGET})
    message(FATAL_ERROR "veldrake_add_boss_test: no target ${ARG_TARGET}")
  endif()
  if(NOT ARG_FRAMES)
    set(ARG_FRAMES 3540)
  endif()
  get_filename_component(recording "${ARG_RECORDING}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

  add_test(NAME ${ARG_NAME}
    COMMAND $<TARGET_FILE:Veldrake::lab> verify "${recording}" $<TARGET_FILE:${ARG_TARGET}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${ARG_TARGET}>)

  get_filename_component(recording_dir "${recording}" DIRECTORY)
  add_custom_target(${ARG_NAME}_record
    COMMAND ${CMAKE_COMMAND} -E make_directory "${recording_dir}"
    COMMAND $<TARGET_FILE:Veldrake::lab> run $<TARGET_FILE:${ARG_TARGET}> --no-draw
            --frames ${ARG_FRAMES} --record "${recording}"
    DEPENDS ${ARG_TARGET}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${ARG_TARGET}>
    COMMENT "Recording ${ARG_TARGET}'s fight into ${recording}"
    VERBATIM)
  if(NOT EXISTS "${recording}")
    message(STATUS "veldrake_add_boss_test: ${recording} does not exist yet; make it with "
                   "`cmake --build ${CMAKE_BINARY_DIR} --target ${ARG_NAME}_record` and commit it")
  endif()
endfunction()

function(veldrake_add_boss_check target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "NAME" "")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "veldrake_add_boss_check: no target ${target}")
  endif()
  if(NOT ARG_NAME)
    set(ARG_NAME ${target}_check)
  endif()
  add_test(NAME ${ARG_NAME}
    COMMAND $<TARGET_FILE:Veldrake::lab> check $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>)
endfunction()
