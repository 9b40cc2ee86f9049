# The layers: every include of the tree keeps to its layer, and the check
# fails for faults planted in copies of the tree (layers/test_layers.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layers.includes
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/layers/test_layers.py ${PROJECT_SOURCE_DIR})
# A few seconds: the tree is copied once for each planted fault.
set_tests_properties(layers.includes PROPERTIES TIMEOUT 120)
