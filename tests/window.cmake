# Real-window tests, each in an Xvfb of its own, steered by xdotool:
# window_probe on the SDL backend (window/drive_window.py) and the two
# programs' executables (window/drive_demo.py), both on window/window_harness.py.
# A case whose tools are missing fails, naming their Debian packages; the
# no-display cases need no X server at all.
if(TARGET platform_sdl)
  find_package(X11 REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)

  add_executable(window_probe window/window_probe.cpp)
  target_link_libraries(window_probe PRIVATE platform_sdl)

  add_executable(close_window window/close_window.cpp)
  target_link_libraries(close_window PRIVATE X11::X11)

  # The backend's parts that need no window.
  add_executable(test_sdl_keys window/test_sdl_keys.cpp)
  target_link_libraries(test_sdl_keys PRIVATE platform_sdl GTest::gtest_main)
  gtest_discover_tests(test_sdl_keys DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 20)

  # D-Bus and Mesa's drivers (unloaded by the time the process ends) keep some
  # memory until exit on purpose; LeakSanitizer would turn every exit code
  # into its own. Leaks of our code are caught by the headless tests.
  set(window_environment "")
  if(DEMOS_SANITIZE)
    set(window_environment "ASAN_OPTIONS=detect_leaks=0")
  endif()
  # Timeouts: each case takes at most 6 s in the sanitizer build on 2 cores
  # beside another build, a demo 15 s; every wait inside is bounded to 30 s
  # (window_harness.EVENT_TIMEOUT), so a case that fails says what it awaited.
  foreach(case keys close-text close-graphics sigterm sigint ctrl-break no-display bad-display)
    add_test(NAME window.${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_window.py
                     $<TARGET_FILE:window_probe> $<TARGET_FILE:close_window> ${case})
    set_tests_properties(window.${case} PROPERTIES TIMEOUT 60
                         ENVIRONMENT "${window_environment}")
  endforeach()

  # The programs' own executables in a window, against the headless machine's frames.
  foreach(program distance_demo flat_demo)
    add_test(NAME window.${program}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_demo.py
                     $<TARGET_FILE:${program}> $<TARGET_FILE:capture>)
    set_tests_properties(window.${program} PROPERTIES TIMEOUT 90
                         ENVIRONMENT "${window_environment}")
  endforeach()
endif()
