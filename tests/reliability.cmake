# Reliability: the soak under a random key stream, and the fault runs.
# Label "soak". The two 200,000-frame soaks take up to 216 s each in the
# sanitizer build on 2 cores beside another build: 800 s. The checks of the
# checker and of the fuzzers' streams take at most 15 s there: 60 s.
add_executable(reliability_soak ${CMAKE_CURRENT_SOURCE_DIR}/soak/test_soak.cpp)
target_link_libraries(reliability_soak PRIVATE run_checks test_base GTest::gtest_main)
discover_unit_tests(reliability_soak TEST_FILTER "Soak.*" DISCOVERY_TIMEOUT 120
                     PROPERTIES LABELS soak TIMEOUT 800)
discover_unit_tests(reliability_soak TEST_FILTER "-Soak.*" DISCOVERY_TIMEOUT 120
                     PROPERTIES LABELS soak TIMEOUT 60)

# A demo on the headless machine as a process of its own: real exit codes,
# standard output and signals for the fault runs (native builds only: see
# CMakeLists.txt).
if(CMAKE_CROSSCOMPILING)
  return()
endif()
add_executable(headless_runner ${CMAKE_CURRENT_SOURCE_DIR}/programs/headless_runner.cpp)
target_link_libraries(headless_runner PRIVATE host_headless programs test_base)

add_executable(reliability_faults ${CMAKE_CURRENT_SOURCE_DIR}/soak/test_faults.cpp)
target_link_libraries(reliability_faults PRIVATE run_checks test_base GTest::gtest_main)
target_compile_definitions(reliability_faults PRIVATE HEADLESS_RUNNER="$<TARGET_FILE:headless_runner>")
add_dependencies(reliability_faults headless_runner)
# Each of the 4 runs of a case well under a second, each wait on one bounded to 10 s.
discover_unit_tests(reliability_faults DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 60)
