# Whole-process checks of the platform: exit codes and standard output of
# real processes running small programs on the headless machine (native
# builds only: see CMakeLists.txt).
if(CMAKE_CROSSCOMPILING)
  return()
endif()
set(platform_test_programs heap_refusal break_signal)
foreach(program ${platform_test_programs})
  add_executable(platform_${program} ${CMAKE_CURRENT_SOURCE_DIR}/programs/${program}.cpp)
  target_link_libraries(platform_${program} PRIVATE mode13 platform_headless)
endforeach()

set(hex4 "[0-9A-F][0-9A-F][0-9A-F][0-9A-F]")
add_test(NAME platform.heap_refusal_reports_runtime_error_203
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:platform_heap_refusal> -DEXPECTED_CODE=203
          "-DEXPECTED_STDOUT=Runtime error 203 at ${hex4}:${hex4}\\.\n" -DRUNS=2
          -P ${CMAKE_CURRENT_SOURCE_DIR}/programs/check_process.cmake)
add_test(NAME platform.break_signal_ends_with_255
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:platform_break_signal> -DEXPECTED_CODE=255
          -DEXPECTED_STDOUT= -P ${CMAKE_CURRENT_SOURCE_DIR}/programs/check_process.cmake)
# Each well under a second.
set_tests_properties(platform.heap_refusal_reports_runtime_error_203 platform.break_signal_ends_with_255
                     PROPERTIES TIMEOUT 20)
