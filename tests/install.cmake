# The layout `cmake --install` makes (install/check_install.py), in a
# temporary /usr: the package is made from exactly this layout.
if(TARGET packaging_files)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME install.layout
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.py
                   ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} $<$<BOOL:${DEMOS_SANITIZE}>:--sanitized>)
  set_tests_properties(install.layout PROPERTIES TIMEOUT 120)
endif()
