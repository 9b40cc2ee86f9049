# A Windows build's executables as a Windows user meets them, under Wine on
# Xvfb (windows/drive_wine.py, and the X11 window tests' own drivers run on
# the Windows executables): the files themselves, the command line's
# messages, the window's pictures, keys, close button, Print Screen and full
# screen; and the capture tool's files byte for byte the native tool's
# (windows/compare_capture.py). The references are a native build's
# (DEMOS_NATIVE_BUILD): its capture tool and close_window.
if(NOT WIN32 OR NOT TARGET host_sdl OR NOT TARGET capture)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(DEMOS_NATIVE_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH
    "A native build of this tree, whose capture tool and close_window the Wine tests take as references")

add_executable(window_probe window/window_probe.cpp)
target_link_libraries(window_probe PRIVATE host_sdl)
add_executable(start_detached windows/start_detached.cpp)
set_target_properties(start_detached PROPERTIES WIN32_EXECUTABLE ON)

# wine/NAME runs NAME.exe under Wine as a native executable runs.
set(wine_launchers ${CMAKE_BINARY_DIR}/wine)
foreach(target distance_demo flat_demo capture window_probe start_detached)
  file(GENERATE OUTPUT ${wine_launchers}/${target}
       CONTENT "#!/bin/sh\nexec '${PROJECT_SOURCE_DIR}/tools/cross/wine_run.sh' '$<TARGET_FILE:${target}>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(native_capture ${DEMOS_NATIVE_BUILD}/bin/capture)
set(native_close_window ${DEMOS_NATIVE_BUILD}/tests/close_window)
# Wine's desktop belongs to the X display of the first program that opens a
# window in its prefix, and a prefix's programs hang once that display has
# gone: the window cases have a prefix of their own and take turns in it.
set(wine_environment DEMOS_WINE_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix-window)
set(drive_wine ${CMAKE_CURRENT_SOURCE_DIR}/windows/drive_wine.py)
set(own_desktop ${CMAKE_CURRENT_SOURCE_DIR}/windows/own_desktop.sh)

# Wine's first start in a new prefix takes some 10 s; every wait inside is
# bounded (window_harness.EVENT_TIMEOUT), so a case that fails says what it
# awaited. Timeouts: four times what each takes on two loaded cores.
foreach(program distance_demo flat_demo)
  add_test(NAME wine.executable-${program}
           COMMAND ${Python3_EXECUTABLE} ${drive_wine} executable $<TARGET_FILE:${program}> ${program}
                   ${PROJECT_VERSION} --gui)
  add_test(NAME wine.streams-${program}
           COMMAND ${Python3_EXECUTABLE} ${drive_wine} streams ${wine_launchers}/${program} ${PROJECT_VERSION})
  add_test(NAME wine.message-box-${program}
           COMMAND ${own_desktop} ${Python3_EXECUTABLE} ${drive_wine} message-box ${wine_launchers}/start_detached
                   $<TARGET_FILE:${program}>)
  add_test(NAME wine.close-${program}
           COMMAND ${own_desktop} ${Python3_EXECUTABLE} ${drive_wine} close ${wine_launchers}/${program} ${native_close_window})
  add_test(NAME wine.print-screen-${program}
           COMMAND ${own_desktop} ${Python3_EXECUTABLE} ${drive_wine} print-screen ${wine_launchers}/${program} ${native_capture})
  add_test(NAME wine.fullscreen-${program}
           COMMAND ${own_desktop} ${Python3_EXECUTABLE} ${drive_wine} fullscreen ${wine_launchers}/${program})
  # The instruction screen's glyphs, the animation pixel for pixel, ESC's 0.
  add_test(NAME wine.window-${program}
           COMMAND ${own_desktop} ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_demo.py
                   ${wine_launchers}/${program} ${native_capture})
endforeach()
add_test(NAME wine.executable-capture
         COMMAND ${Python3_EXECUTABLE} ${drive_wine} executable $<TARGET_FILE:capture> capture ${PROJECT_VERSION})
# The keys as the BIOS gave them, held keys repeating, both screens' pictures
# with and without bars; the close button in text mode and mode 13h; Ctrl+Break.
foreach(case keys close-text close-graphics ctrl-break)
  add_test(NAME wine.probe-${case}
           COMMAND ${own_desktop} ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_window.py
                   ${wine_launchers}/window_probe ${native_close_window} ${case})
endforeach()
# The window on a user's desktop (windows/drive_wine_desktop.py): the
# renderer check that keeps no GL in the process, a minimised window drawing
# nothing, F12 and the title's note, the window fitted with its frame,
# --vsync and --stats without a display clock.
foreach(case light-start minimised fit vsync)
  add_test(NAME wine.desktop-${case}
           COMMAND ${own_desktop} ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/drive_wine_desktop.py
                   ${case} ${wine_launchers}/window_probe)
endforeach()
foreach(program distance_demo flat_demo)
  add_test(NAME wine.desktop-screenshot-key-${program}
           COMMAND ${own_desktop} ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/drive_wine_desktop.py
                   screenshot-key ${wine_launchers}/${program})
endforeach()
add_test(NAME wine.capture-identical
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/compare_capture.py
                 ${wine_launchers}/capture ${native_capture})

# Each window case has the window prefix to itself (windows/own_desktop.sh).
get_property(wine_tests DIRECTORY PROPERTY TESTS)
list(FILTER wine_tests INCLUDE REGEX "^wine\\.")
set_tests_properties(${wine_tests} PROPERTIES TIMEOUT 180)
set(wine_window_tests ${wine_tests})
list(FILTER wine_window_tests EXCLUDE REGEX "^wine\\.(executable|streams|capture|server)")
set_tests_properties(${wine_window_tests} PROPERTIES RESOURCE_LOCK wine_desktop ENVIRONMENT "${wine_environment}")

# The installer and the zip (packaging/windows), in a prefix made anew.
if(TARGET windows_package)
  add_test(NAME wine.installer
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/check_installer.py
                   ${PROJECT_BINARY_DIR}/package/${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64-setup.exe
                   ${PROJECT_BINARY_DIR}/package/${PROJECT_NAME}-${PROJECT_VERSION}-windows-x86_64.zip
                   ${PROJECT_BINARY_DIR}/bin ${native_capture} ${PROJECT_VERSION})
  # A new prefix takes some 10 s, the rest as long again on two loaded cores.
  set_tests_properties(wine.installer PROPERTIES TIMEOUT 300
                       ENVIRONMENT DEMOS_WINE_PREFIX=${CMAKE_BINARY_DIR}/wine-prefix-installer)
endif()
