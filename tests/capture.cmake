# The capture tool's tests link its library and also run the real executable,
# whose path they are given, as a subprocess.
if(TARGET test_capture AND TARGET capture)
  target_sources(test_capture PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/child_process_${DEMOS_SYSTEM}.cpp)
  target_link_libraries(test_capture PRIVATE capture_core)
  target_compile_definitions(test_capture PRIVATE CAPTURE_EXECUTABLE="$<TARGET_FILE:capture>")
  add_dependencies(test_capture capture)
endif()
