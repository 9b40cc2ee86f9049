# The pages follow the tree: the paths they name exist, and the map of the
# folders on docs/layout.md is the layers of tools/layers.py
# (docs/check_docs.py). Under a second.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME docs.paths
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_docs.py ${PROJECT_SOURCE_DIR})
set_tests_properties(docs.paths PROPERTIES TIMEOUT 30)
