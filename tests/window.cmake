# Real-window tests, each in an Xvfb of its own, steered by xdotool:
# window_probe on the SDL backend (window/drive_window.py) and the two
# programs' executables (window/drive_demo.py), both on window/window_harness.py.
# A case whose tools are missing fails, naming their Debian packages; the
# no-display cases need no X server at all.
# The backend's parts that need no window, in every build that has it. The
# pictures folder by xdg-user-dirs is a POSIX desktop's (Windows has its own
# known folder, tried in windows.cmake).
if(TARGET host_sdl)
  foreach(name test_sdl_keys test_sdl_window test_realtime_clock)
    add_executable(${name} window/${name}.cpp)
    target_link_libraries(${name} PRIVATE host_sdl test_base GTest::gtest_main)
    set(native_only "")
    if(WIN32 AND name STREQUAL "test_sdl_window")
      set(native_only TEST_FILTER "-SdlScreenshot.ThePicturesFolderByTheUserDirsRules")
    endif()
    # Under Wine, about one in 2,000 of the detached threads the sleeps'
    # cases start has not ended within their 10 s (not seen with the same
    # threads outside this test); there the cases on the caller's thread stand
    # for them.
    if(WIN32 AND name STREQUAL "test_realtime_clock")
      set(native_only TEST_FILTER
          "-RealtimeClock.SleepsToAnAbsoluteDeadline:RealtimeClock.ADeadlinePassedReturnsAtOnce")
    endif()
    discover_unit_tests(${name} ${native_only} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 30)
  endforeach()
endif()

# On X11 (a Windows build's windows are tested under Wine: windows.cmake).
if(TARGET host_sdl AND NOT WIN32)
  find_package(X11 REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)

  add_executable(window_probe window/window_probe.cpp)
  target_link_libraries(window_probe PRIVATE host_sdl)

  add_executable(close_window window/close_window.cpp)
  target_link_libraries(close_window PRIVATE X11::X11)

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
  foreach(case keys close-text close-graphics sigterm sigint sighup ctrl-break pause pause-close pause-break no-display
               bad-display)
    add_test(NAME window.${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_window.py
                     $<TARGET_FILE:window_probe> $<TARGET_FILE:close_window> ${case})
    set_tests_properties(window.${case} PROPERTIES TIMEOUT 60
                         ENVIRONMENT "${window_environment}")
  endforeach()

  # The programs' own executables in a window, against the headless machine's
  # frames as the capture tool writes them (a build without the tools has none).
  if(TARGET capture)
    foreach(program ${DEMOS_PROGRAMS})
      add_test(NAME window.${program}
               COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_demo.py
                       $<TARGET_FILE:${program}> $<TARGET_FILE:capture>)
      set_tests_properties(window.${program} PROPERTIES TIMEOUT 90
                           ENVIRONMENT "${window_environment}")
    endforeach()
  endif()

  # The screen: the size it opens at, both ways of scaling, full screen with
  # and without a window manager, the icon, Print Screen, the command line
  # (window/drive_screen.py). Measured goals, so each case has room to spare
  # on two loaded cores.
  set(screen_cases
      "opening 1920x1080" "opening 2560x1440" "opening 1366x768" "opening 1920x1080 --manager openbox" scalers
      "fullscreen bare" "fullscreen openbox" "fullscreen-start bare" "fullscreen-start openbox"
      "fullscreen bare --scaler renderer" "fullscreen openbox --scaler renderer"
      no-render-targets print-screen)
  # Print Screen's file and the paused window against capture's frames need the capture tool.
  set(screen_capture)
  if(TARGET capture)
    list(APPEND screen_cases print-screen-frame pause)
    set(screen_capture --capture $<TARGET_FILE:capture>)
  endif()
  foreach(case ${screen_cases})
    string(REGEX REPLACE " --(scaler|manager) " "-" name ${case})
    string(REPLACE " " "-" name ${name})
    separate_arguments(words UNIX_COMMAND ${case})
    add_test(NAME screen.${name}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_screen.py ${words}
                     --program $<TARGET_FILE:distance_demo> --probe $<TARGET_FILE:window_probe>
                     ${screen_capture})
    # Under load on two cores: about 30 s for the scalers and capture's 1400
    # frames, 15 s for the others.
    set(timeout 120)
    if(name MATCHES "scalers|frame|pause")
      set(timeout 180)
    endif()
    set_tests_properties(screen.${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${window_environment}")
  endforeach()
  foreach(program ${DEMOS_PROGRAMS})
    add_test(NAME screen.icon-${program}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_screen.py icon
                     --program $<TARGET_FILE:${program}> --icons ${CMAKE_BINARY_DIR}/icons)
    set_tests_properties(screen.icon-${program} PROPERTIES TIMEOUT 90 ENVIRONMENT "${window_environment}")
  endforeach()
  # The window on a user's desktop (window/drive_desktop.py): the renderer
  # check that keeps no GL, a window nobody sees drawing nothing, only the
  # changed rows sent.
  foreach(case light-start minimised covered changed-rows screenshot-key fit vsync)
    add_test(NAME desktop.${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_desktop.py ${case}
                     --probe $<TARGET_FILE:window_probe> --program $<TARGET_FILE:distance_demo>)
    set_tests_properties(desktop.${case} PROPERTIES TIMEOUT 120 ENVIRONMENT "${window_environment}")
  endforeach()
  # The window on Wayland, under Debian's weston (window/drive_wayland.py).
  foreach(case no-seat xwayland scale-2)
    add_test(NAME wayland.${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_wayland.py ${case}
                     --probe $<TARGET_FILE:window_probe>)
    set_tests_properties(wayland.${case} PROPERTIES TIMEOUT 120 ENVIRONMENT "${window_environment}")
  endforeach()
  # Every executable of this build that takes --help and --version.
  set(option_executables)
  foreach(executable ${DEMOS_PROGRAMS} window_probe present_floor capture icon_maker)
    if(TARGET ${executable})
      list(APPEND option_executables --executable $<TARGET_FILE:${executable}>)
    endif()
  endforeach()
  add_test(NAME screen.options
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_screen.py options
                   --version ${PROJECT_VERSION} ${option_executables})
  set_tests_properties(screen.options PROPERTIES TIMEOUT 60 ENVIRONMENT "${window_environment}")
endif()
