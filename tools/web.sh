#!/usr/bin/env bash
# web.sh - the browser build: both programs as a web site, built with
# Emscripten in a build folder of its own, served on this machine only.
#
#   tools/web.sh [serve] [PORT]   build, then serve the site on http://127.0.0.1:PORT/ (8000)
#   tools/web.sh build            build only; the site is $DEMOS_WEB_BUILD/web/site
#   tools/web.sh test             build, then run the browser tests in headless Chromium
#   tools/web.sh measure          build, then print load time, frame rate and sizes
#
# Needs Debian's emscripten (and, for test and measure, chromium and npm);
# the build folder is $DEMOS_WEB_BUILD, build-web/ unless set.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${DEMOS_WEB_BUILD:-$source_dir/build-web}
# Debian's node does not look in Debian's own module folder, where the
# optimising linker finds acorn.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

build() {
  if ! command -v emcmake >/dev/null; then
    echo "web.sh: emcmake not found (Debian package emscripten: apt-get install emscripten)" >&2
    exit 1
  fi
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    # The font generator runs under node at build time; emcmake's default
    # emulator line adds a threads flag that today's node refuses.
    emcmake cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" ${DEMOS_CMAKE_OPTIONS:-} >/dev/null
  fi
  cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)"
}

# The test tools, as package-lock.json pins them; npm fetches them once.
test_tools() {
  if [ ! -d "$source_dir/web/node_modules/playwright-core" ]; then
    (cd "$source_dir/web" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

command=${1:-serve}
case "$command" in
  serve)
    build
    port=${2:-8000}
    echo "web.sh: serving $build_dir/web/site on http://127.0.0.1:$port/ (Ctrl+C ends)" >&2
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$build_dir/web/site"
    ;;
  build)
    build
    ;;
  test)
    build
    test_tools
    exec node "$source_dir/web/tests/browser_tests.mjs" "$build_dir/web/site"
    ;;
  measure)
    build
    test_tools
    exec node "$source_dir/web/tests/measure.mjs" "$build_dir/web/site"
    ;;
  *)
    echo "usage: tools/web.sh [serve [PORT] | build | test | measure]" >&2
    exit 2
    ;;
esac
