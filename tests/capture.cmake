# The capture tool's tests link its library and also run the real executable,
# whose path they are given, as a subprocess.
foreach(name test_capture test_capture_explain)
  if(TARGET ${name} AND TARGET capture)
    target_link_libraries(${name} PRIVATE capture_core)
    target_compile_definitions(${name} PRIVATE CAPTURE_EXECUTABLE="$<TARGET_FILE:capture>")
    add_dependencies(${name} capture)
  endif()
endforeach()
