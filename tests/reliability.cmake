# Reliability: the soak under a random key stream, and the fault runs.
# The soak's tests take minutes in the sanitizer build: label "soak", own timeout.
add_executable(reliability_soak ${CMAKE_CURRENT_SOURCE_DIR}/soak/test_soak.cpp)
target_link_libraries(reliability_soak PRIVATE run_checks test_support GTest::gtest_main)
gtest_discover_tests(reliability_soak DISCOVERY_TIMEOUT 120 PROPERTIES LABELS soak TIMEOUT 1800)

# A demo on the headless machine as a process of its own: real exit codes,
# standard output and signals for the fault runs (native builds only: see
# CMakeLists.txt).
if(CMAKE_CROSSCOMPILING)
  return()
endif()
add_executable(headless_runner ${CMAKE_CURRENT_SOURCE_DIR}/programs/headless_runner.cpp)
target_link_libraries(headless_runner PRIVATE platform_headless distance_demo_core flat_demo_core)

add_executable(reliability_faults ${CMAKE_CURRENT_SOURCE_DIR}/soak/test_faults.cpp)
target_link_libraries(reliability_faults PRIVATE run_checks test_support GTest::gtest_main)
target_compile_definitions(reliability_faults PRIVATE HEADLESS_RUNNER="$<TARGET_FILE:headless_runner>")
add_dependencies(reliability_faults headless_runner)
gtest_discover_tests(reliability_faults DISCOVERY_TIMEOUT 120)
