# The capture tool's tests link its library and also run the real executable,
# whose path they are given, as a subprocess.
foreach(name test_capture test_capture_explain)
  if(TARGET ${name} AND TARGET capture)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/child_process.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/child_process_${DEMOS_SYSTEM}.cpp)
    target_link_libraries(${name} PRIVATE capture_core)
    target_compile_definitions(${name} PRIVATE CAPTURE_EXECUTABLE="$<TARGET_FILE:capture>")
    add_dependencies(${name} capture)
  endif()
endforeach()

# The video writer's tests decode its files back with FFmpeg's libraries;
# capture's own video tests run the executable too, some of them with a
# stand-in for an FFmpeg that lacks an encoder preloaded.
if(TARGET test_video_writer)
  target_link_libraries(test_video_writer PRIVATE capture_core)
endif()
if(TARGET test_capture_video AND TARGET capture)
  add_library(without_encoder MODULE ${CMAKE_CURRENT_SOURCE_DIR}/programs/without_encoder.cpp)
  add_executable(peak_memory ${CMAKE_CURRENT_SOURCE_DIR}/programs/peak_memory.cpp)
  target_link_libraries(without_encoder PRIVATE PkgConfig::FFMPEG ${CMAKE_DL_LIBS})
  target_link_libraries(test_capture_video PRIVATE capture_core)
  target_compile_definitions(test_capture_video PRIVATE CAPTURE_EXECUTABLE="$<TARGET_FILE:capture>"
                             WITHOUT_ENCODER_LIBRARY="$<TARGET_FILE:without_encoder>"
                             PEAK_MEMORY_EXECUTABLE="$<TARGET_FILE:peak_memory>"
                             SOURCE_DOCS="${PROJECT_SOURCE_DIR}/docs" BUILT_DOCS="${PROJECT_BINARY_DIR}/docs")
  add_dependencies(test_capture_video capture without_encoder peak_memory readme_pictures)
endif()

# A video capture checked against the headless machine's frames, for
# tools/measure_video.py: frames, PSNR and timing as it decodes them.
if(TARGET capture_core AND DEMOS_VIDEO)
  add_executable(video_check ${CMAKE_CURRENT_SOURCE_DIR}/programs/video_check.cpp)
  target_link_libraries(video_check PRIVATE capture_core test_base)
endif()
