# CTest tests that hold a boss to a recorded fight and to the lab's checklist,
# for a boss's own CI. Part of the installed Veldrake package:
#
#   find_package(Veldrake REQUIRED)
#   enable_testing()
#   veldrake_add_boss_test(NAME fight TARGET myboss RECORDING recordings/fight.vrec)
#   veldrake_add_boss_check(myboss)
#   veldrake_add_boss_fairness_test(NAME fairness TARGET myboss PHASES state.phase MAX_HORIZON 30)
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
# veldrake_add_boss_fairness_test(NAME <test> TARGET <boss target>
#     [PHASES <watched number> | PHASE_FRAMES <frame>...] [FRAMES <n>] [INPUT <recording>]
#     [MAX_HORIZON <frames>] [MIN_CLEARANCE <pixels>] [MIN_ROOM <percent>] [REACTION <frames>])
#   A test <test> that runs `veldrake-lab difficulty` on the built boss: one
#   phase a row (phases where the watched number changes, or from the frames
#   given; the whole fight without either), over FRAMES frames (default: the
#   input's length, or 1770) of the player holding still and firing, or of
#   INPUT's recorded input. It fails when a phase is not dodgeable, or needs
#   a look-ahead longer than MAX_HORIZON frames (with a reaction of REACTION
#   frames), or leaves less clearance than MIN_CLEARANCE pixels, or less room
#   than MIN_ROOM percent, and prints the rows and what each breaks. Each
#   phase's path and picture go to <build folder>/<test>.difficulty/.
#
# All run in the folder the boss is built into, where its Image/ lies.
#
# A plain `ctest` tests the boss as the sources are now, never a stale build:
# both tests need the fixture test <boss target>_build, which runs
# `cmake --build <build folder> --target <boss target>` first (a build that
# fails fails that test, and the boss's tests are not run). And a failing
# test's output reaches the author without --output-on-failure: ctest shows
# a test's output only when asked, whatever the stream, so each test keeps
# the output of a failure in <build folder>/veldrake-test-failures/, and the
# CTestCustom.cmake written into the build folder has ctest print those
# files once all tests have run (and empty the folder before they start).

# The helper scripts lie beside this file, in the build tree and installed.
set_property(GLOBAL PROPERTY VELDRAKE_BOSS_TESTS_DIR "${CMAKE_CURRENT_LIST_DIR}")

# The test command: `command...` run by VeldrakeRunBossTest.cmake, which
# keeps its output if it fails.
function(_veldrake_boss_test_command out name)
  get_property(scripts GLOBAL PROPERTY VELDRAKE_BOSS_TESTS_DIR)
  set(${out} "${CMAKE_COMMAND}" "-DVELDRAKE_TEST_NAME=${name}"
    "-DVELDRAKE_FAILURES_DIR=${CMAKE_BINARY_DIR}/veldrake-test-failures"
    -P "${scripts}/VeldrakeRunBossTest.cmake" -- ${ARGN} PARENT_SCOPE)
endfunction()

# ctest reads CTestCustom.cmake from the build folder it runs in. Ours goes
# in through a file of its own, so a project that writes CTestCustom.cmake
# itself can include it.
function(_veldrake_boss_test_report)
  get_property(done GLOBAL PROPERTY VELDRAKE_BOSS_TEST_REPORT)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY VELDRAKE_BOSS_TEST_REPORT TRUE)
  get_property(scripts GLOBAL PROPERTY VELDRAKE_BOSS_TESTS_DIR)
  set(failures "${CMAKE_BINARY_DIR}/veldrake-test-failures")
  set(ours "${CMAKE_BINARY_DIR}/VeldrakeCTestCustom.cmake")
  file(WRITE "${ours}"
    "# Written by veldrake_add_boss_test / veldrake_add_boss_check: before the tests,\n"
    "# forget the failures of an earlier run; after them, print this run's.\n"
    "list(APPEND CTEST_CUSTOM_PRE_TEST \"\\\"${CMAKE_COMMAND}\\\" -E rm -rf \\\"${failures}\\\"\")\n"
    "list(APPEND CTEST_CUSTOM_POST_TEST \"\\\"${CMAKE_COMMAND}\\\" \\\"-DVELDRAKE_FAILURES_DIR=${failures}\\\" -P \\\"${scripts}/VeldrakeBossTestReport.cmake\\\"\")\n")
  set(custom "${CMAKE_BINARY_DIR}/CTestCustom.cmake")
  set(marker "# Veldrake boss tests")
  if(EXISTS "${custom}")
    file(STRINGS "${custom}" first LIMIT_COUNT 1)
    if(NOT first STREQUAL marker)
      message(WARNING "${custom} is not Veldrake's: add include(\"${ours}\") to it, or ctest "
                      "prints the output of a failing boss test only with --output-on-failure")
      return()
    endif()
  endif()
  file(WRITE "${custom}" "${marker}\ninclude(\"${ours}\")\n")
endfunction()

# One build test a boss target, which every test of that boss needs first.
# Builds take a lock of their own: two at once in one build folder would
# trip over each other.
function(_veldrake_boss_build_fixture target out)
  set(fixture veldrake_build_${target})
  set(${out} ${fixture} PARENT_SCOPE)
  get_property(done GLOBAL PROPERTY VELDRAKE_BUILD_FIXTURE_${target})
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY VELDRAKE_BUILD_FIXTURE_${target} TRUE)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(config "")
  if(multi_config)
    set(config --config $<CONFIG>)
  endif()
  _veldrake_boss_test_command(command ${target}_build
    "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target ${target} ${config})
  add_test(NAME ${target}_build COMMAND ${command})
  set_tests_properties(${target}_build PROPERTIES FIXTURES_SETUP ${fixture}
    RESOURCE_LOCK veldrake_boss_build)
endfunction()

# The arguments a function was given, held to what it needs: each of the
# required ones, nothing unknown, a TARGET that is a target.
macro(_veldrake_boss_test_arguments function)
  foreach(required ${ARGN})
    if(NOT ARG_${required})
      message(FATAL_ERROR "${function}: ${required} is missing")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${function}: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${ARG_TARGET})
    message(FATAL_ERROR "${function}: no target ${ARG_TARGET}")
  endif()
endmacro()

function(veldrake_add_boss_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;TARGET;RECORDING;FRAMES" "")
  _veldrake_boss_test_arguments(veldrake_add_boss_test NAME TARGET RECORDING)
  if(NOT ARG_FRAMES)
    set(ARG_FRAMES 3540)
  endif()
  get_filename_component(recording "${ARG_RECORDING}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

  _veldrake_boss_build_fixture(${ARG_TARGET} fixture)
  _veldrake_boss_test_report()
  _veldrake_boss_test_command(command ${ARG_NAME}
    $<TARGET_FILE:Veldrake::lab> verify "${recording}" $<TARGET_FILE:${ARG_TARGET}>)
  add_test(NAME ${ARG_NAME} COMMAND ${command} WORKING_DIRECTORY $<TARGET_FILE_DIR:${ARG_TARGET}>)
  set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED ${fixture})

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
  _veldrake_boss_build_fixture(${target} fixture)
  _veldrake_boss_test_report()
  _veldrake_boss_test_command(command ${ARG_NAME} $<TARGET_FILE:Veldrake::lab> check $<TARGET_FILE:${target}>)
  add_test(NAME ${ARG_NAME} COMMAND ${command} WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>)
  set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED ${fixture})
endfunction()

function(veldrake_add_boss_fairness_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG ""
    "NAME;TARGET;PHASES;FRAMES;INPUT;MAX_HORIZON;MIN_CLEARANCE;MIN_ROOM;REACTION" "PHASE_FRAMES")
  _veldrake_boss_test_arguments(veldrake_add_boss_fairness_test NAME TARGET)
  if(DEFINED ARG_PHASES AND DEFINED ARG_PHASE_FRAMES)
    message(FATAL_ERROR "veldrake_add_boss_fairness_test: PHASES or PHASE_FRAMES, not both")
  endif()
  set(arguments difficulty $<TARGET_FILE:${ARG_TARGET}> --out "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.difficulty")
  if(DEFINED ARG_PHASES)
    list(APPEND arguments --phases "${ARG_PHASES}")
  endif()
  if(DEFINED ARG_PHASE_FRAMES)
    list(JOIN ARG_PHASE_FRAMES "," frames)
    list(APPEND arguments --phase-frames ${frames})
  endif()
  if(DEFINED ARG_INPUT)
    get_filename_component(input "${ARG_INPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND arguments --input "${input}")
  endif()
  foreach(option FRAMES MAX_HORIZON MIN_CLEARANCE MIN_ROOM REACTION)
    if(DEFINED ARG_${option})
      string(TOLOWER "${option}" flag)
      string(REPLACE "_" "-" flag "${flag}")
      list(APPEND arguments --${flag} ${ARG_${option}})
    endif()
  endforeach()

  _veldrake_boss_build_fixture(${ARG_TARGET} fixture)
  _veldrake_boss_test_report()
  _veldrake_boss_test_command(command ${ARG_NAME} $<TARGET_FILE:Veldrake::lab> ${arguments})
  add_test(NAME ${ARG_NAME} COMMAND ${command} WORKING_DIRECTORY $<TARGET_FILE_DIR:${ARG_TARGET}>)
  set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED ${fixture})
endfunction()
