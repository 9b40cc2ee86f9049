# Recording and replaying in real X11 windows (window/drive_replay.py): a run
# recorded under Xvfb replays frame for frame headless (capture --keys-file)
# and in the window; a killed recording keeps its keys; one into a closed
# pipe is reported and the run goes on; bad files are refused before any
# window.
if(TARGET host_sdl AND TARGET capture AND NOT WIN32)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # As for the other window tests: D-Bus and Mesa keep memory until exit on purpose.
  set(replay_environment "")
  if(DEMOS_SANITIZE)
    set(replay_environment "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set(replay_script ${CMAKE_CURRENT_SOURCE_DIR}/window/drive_replay.py)
  # About four times what each takes on two loaded cores: the recorded run is
  # some seven seconds, replayed once in full and once cut short.
  foreach(program ${DEMOS_PROGRAMS})
    add_test(NAME replay.record-replay-${program}
             COMMAND ${Python3_EXECUTABLE} ${replay_script} record-replay $<TARGET_FILE:${program}>
                     $<TARGET_FILE:capture>)
    set_tests_properties(replay.record-replay-${program} PROPERTIES TIMEOUT 240 ENVIRONMENT "${replay_environment}")
  endforeach()
  add_test(NAME replay.killed COMMAND ${Python3_EXECUTABLE} ${replay_script} killed $<TARGET_FILE:distance_demo>)
  set_tests_properties(replay.killed PROPERTIES TIMEOUT 120 ENVIRONMENT "${replay_environment}")
  add_test(NAME replay.closed-pipe
           COMMAND ${Python3_EXECUTABLE} ${replay_script} closed-pipe $<TARGET_FILE:distance_demo>)
  # A window, a few keys and ESC: seconds, with every wait bounded to 60 s.
  set_tests_properties(replay.closed-pipe PROPERTIES TIMEOUT 120 ENVIRONMENT "${replay_environment}")
  foreach(program ${DEMOS_PROGRAMS})
    add_test(NAME replay.bad-files-${program}
             COMMAND ${Python3_EXECUTABLE} ${replay_script} bad-files $<TARGET_FILE:${program}>)
    set_tests_properties(replay.bad-files-${program} PROPERTIES TIMEOUT 60 ENVIRONMENT "${replay_environment}")
  endforeach()
endif()
