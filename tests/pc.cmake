# Whole-process checks of the PC: exit codes and standard output of
# real processes running small programs on the headless machine (native
# builds, and the Windows build under Wine, whose lines end in CR LF as DOS's
# did; see CMakeLists.txt).
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  return()
endif()
set(runner "")
set(line_end "\n")
if(CMAKE_CROSSCOMPILING)
  set(runner "${CMAKE_CROSSCOMPILING_EMULATOR};")
  set(line_end "\r\n")
endif()
set(pc_test_programs heap_refusal break_signal)
foreach(program ${pc_test_programs})
  add_executable(pc_${program} ${CMAKE_CURRENT_SOURCE_DIR}/programs/${program}.cpp)
  target_link_libraries(pc_${program} PRIVATE mode13 host_headless)
endforeach()

set(hex4 "[0-9A-F][0-9A-F][0-9A-F][0-9A-F]")
add_test(NAME pc.heap_refusal_reports_runtime_error_203
  COMMAND ${CMAKE_COMMAND} "-DPROGRAM=${runner}$<TARGET_FILE:pc_heap_refusal>" -DEXPECTED_CODE=203
          "-DEXPECTED_STDOUT=Runtime error 203 at ${hex4}:${hex4}\\.${line_end}" -DRUNS=2
          -P ${CMAKE_CURRENT_SOURCE_DIR}/programs/check_process.cmake)
add_test(NAME pc.break_signal_ends_with_255
  COMMAND ${CMAKE_COMMAND} "-DPROGRAM=${runner}$<TARGET_FILE:pc_break_signal>" -DEXPECTED_CODE=255
          -DEXPECTED_STDOUT= -P ${CMAKE_CURRENT_SOURCE_DIR}/programs/check_process.cmake)
# Each well under a second.
set_tests_properties(pc.heap_refusal_reports_runtime_error_203 pc.break_signal_ends_with_255
                     PROPERTIES TIMEOUT 20)
