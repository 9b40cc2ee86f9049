# The browser build: the site built with Emscripten in a folder of its own and
# bundled (tools/web.sh bundle), then both programs driven in headless
# Chromium through Debian's chromium-driver and python3-selenium
# (hosts/web/tests/web_tests.py), a group of cases a test. Whatever of that is
# missing fails the tests with its name and the Debian package that has it.
# The sanitizer build, a cross build and a build with DEMOS_BROWSER_TESTS off
# leave them to the plain one: the site is the same either way.
if(NOT DEMOS_SANITIZE AND NOT CMAKE_CROSSCOMPILING AND DEMOS_BROWSER_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # Debian's python3 sees Debian's python3-selenium, python3-pil and python3-numpy;
  # another python3 found first on PATH may not.
  find_program(DEMOS_WEB_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT DEMOS_WEB_PYTHON)
    set(DEMOS_WEB_PYTHON ${Python3_EXECUTABLE})
  endif()
  set(web_bundle ${CMAKE_BINARY_DIR}/web-bundle)

  add_test(NAME web.site COMMAND ${PROJECT_SOURCE_DIR}/tools/web.sh bundle ${web_bundle})
  # The pages' icons come from this build's own, when it makes them.
  set(web_site_environment DEMOS_WEB_BUILD=${CMAKE_BINARY_DIR}/web-site-build)
  if(TARGET icons)
    list(APPEND web_site_environment DEMOS_ICONS=${CMAKE_BINARY_DIR}/icons)
  endif()
  set_tests_properties(web.site PROPERTIES FIXTURES_SETUP web_site TIMEOUT 900
    ENVIRONMENT "${web_site_environment}")

  # About four times what each group takes on a two-core machine with a build
  # and other browser groups beside it. Each group's Chromium keeps two cores
  # busy, so CTest runs no more of them at once than it has cores for.
  set(web_groups programs:300 scaling-1:600 scaling-1.5:720 scaling-2:900 touch:300 focus:300 replay:300 loading:300
    offline:240 pace:240 bundle:180 video:600)
  foreach(entry ${web_groups})
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 group)
    list(GET entry 1 seconds)
    add_test(NAME web.${group}
             COMMAND ${DEMOS_WEB_PYTHON} ${PROJECT_SOURCE_DIR}/hosts/web/tests/web_tests.py ${group} ${web_bundle})
    set_tests_properties(web.${group} PROPERTIES FIXTURES_REQUIRED web_site TIMEOUT ${seconds} PROCESSORS 2)
  endforeach()
  # "Explain this frame", its explanations against the native capture tool's.
  if(TARGET capture)
    add_test(NAME web.explain COMMAND ${DEMOS_WEB_PYTHON} ${PROJECT_SOURCE_DIR}/hosts/web/tests/explain_tests.py
                                      ${web_bundle} $<TARGET_FILE:capture>)
    set_tests_properties(web.explain PROPERTIES FIXTURES_REQUIRED web_site TIMEOUT 300 PROCESSORS 2)
  endif()
  # The page's videos are checked against the headless machine's frames by
  # this build's video_check.
  if(TARGET video_check)
    set_property(TEST web.video APPEND PROPERTY ENVIRONMENT DEMOS_VIDEO_CHECK=$<TARGET_FILE:video_check>)
  endif()
endif()
