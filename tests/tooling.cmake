# The tooling: the scripts that configure and build (tools/build_common.sh,
# ./dev) and CI's step runner (.ci/steps.sh), each on small made-up projects
# and steps of its own (tooling/test_*.py). Each takes a few seconds.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME tooling.build-tools
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tooling/test_build_tools.py ${PROJECT_SOURCE_DIR})
add_test(NAME tooling.ci-steps
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tooling/test_ci_steps.py ${PROJECT_SOURCE_DIR})
set_tests_properties(tooling.build-tools tooling.ci-steps PROPERTIES TIMEOUT 120)
