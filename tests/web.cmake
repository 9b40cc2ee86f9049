# The browser build: the site built with Emscripten in a folder of its own,
# then both programs driven in headless Chromium (web/tests/browser_tests.mjs,
# through tools/web.sh test). Registered where Emscripten, Chromium and npm are
# installed; the sanitizer build leaves it to the plain one, since the site is
# the same either way.
find_program(DEMOS_EMCMAKE emcmake)
find_program(DEMOS_CHROMIUM NAMES chromium chromium-browser google-chrome)
find_program(DEMOS_NPM npm)
if(DEMOS_EMCMAKE AND DEMOS_CHROMIUM AND DEMOS_NPM AND NOT DEMOS_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME web_browser COMMAND ${PROJECT_SOURCE_DIR}/tools/web.sh test)
  set_tests_properties(web_browser PROPERTIES
    ENVIRONMENT "DEMOS_WEB_BUILD=${CMAKE_BINARY_DIR}/web-site-build;CHROMIUM=${DEMOS_CHROMIUM}"
    TIMEOUT 600)
endif()
