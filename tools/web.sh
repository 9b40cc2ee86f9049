#!/usr/bin/env bash
# web.sh - the browser build: both programs as a web site, built with
# Emscripten in a build folder of its own.
#
#   tools/web.sh [serve] [PORT]   build, then serve the site on http://127.0.0.1:PORT/ (8000)
#   tools/web.sh build            build only; the site is $DEMOS_WEB_BUILD/hosts/web/site
#   tools/web.sh bundle DIR       build, then write the site to DIR as plain files for any
#                                 static web server, each text and wasm file beside a .gz
#                                 of itself for servers that send those to browsers taking gzip
#   tools/web.sh test             build and bundle, then run the browser tests in headless Chromium
#                                 (the videos checked by a native build's video_check)
#   tools/web.sh measure          build and bundle, then print load time, frame rate and sizes
#
# Needs Debian's emscripten and npm (and, for test and measure, chromium, chromium-driver,
# python3-selenium, python3-pil and python3-numpy; ./dev test installs them all);
# the build folder is $DEMOS_WEB_BUILD, build-web/ unless set. DEMOS_CMAKE_OPTIONS
# and DEMOS_JOBS are taken as ./dev takes them.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$source_dir/tools/build_common.sh"
jobs=$(parallel_jobs)
build_dir=${DEMOS_WEB_BUILD:-$source_dir/build-web}
# Debian's node does not look in Debian's own module folder, where the
# optimising linker finds acorn.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

build() {
  if ! command -v emcmake >/dev/null; then
    echo "web.sh: emcmake not found (Debian package emscripten: apt-get install emscripten)" >&2
    exit 1
  fi
  # The font generator runs under node at build time; emcmake's default
  # emulator line adds a threads flag that today's node refuses.
  # shellcheck disable=SC2086  # DEMOS_CMAKE_OPTIONS holds several words, as for ./dev
  configure_with emcmake "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" ${DEMOS_CMAKE_OPTIONS:-}
  cmake --build "$build_dir" -j "$jobs"
  favicons
}

# The pages' icons are the desktop's, made from a frame of each program by
# the native build's icon maker (it runs on this machine, not in a browser):
# from $DEMOS_ICONS when the caller has them, else from a native build of
# the icons alone, in the build folder.
favicons() {
  local icons=${DEMOS_ICONS:-} native=$build_dir/native-icons program size
  if [ -z "$icons" ]; then
    configure "$native" -DCMAKE_BUILD_TYPE=Release -DDEMOS_SDL=OFF -DDEMOS_BROWSER_TESTS=OFF
    build_targets "$native" icons >/dev/null
    icons=$native/icons
  fi
  for program in "${programs[@]}"; do
    for size in 32 64 128 256; do
      cp -p "$icons/$program-$size.png" "$build_dir/hosts/web/site/"
    done
  done
}

bundle() {  # bundle DIR
  local target=$1 file
  mkdir -p "$target"
  find "$target" -mindepth 1 -delete
  cp -p "$build_dir"/hosts/web/site/* "$target"/
  for file in "$target"/*.html "$target"/*.js "$target"/*.css "$target"/*.wasm "$target"/*.webmanifest; do
    gzip -9 -n -k "$file"
  done
  local plain packed
  plain=$(find "$target" -type f ! -name '*.gz' -printf '%s\n' | awk '{ s += $1 } END { print s }')
  packed=$(find "$target" -type f -name '*.gz' -printf '%s\n' | awk '{ s += $1 } END { print s }')
  echo "web.sh: the site is in $target: $plain bytes, $packed as .gz files" >&2
}

# Debian's python3 sees Debian's python3-selenium, python3-pil and
# python3-numpy; another found first on PATH may not (as for CTest's tests).
python=${DEMOS_PYTHON:-$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3 )}
command=${1:-serve}
case "$command" in
  serve)
    build
    port=${2:-8000}
    echo "web.sh: serving $build_dir/hosts/web/site on http://127.0.0.1:$port/ (Ctrl+C ends)" >&2
    exec "$python" -m http.server "$port" --bind 127.0.0.1 --directory "$build_dir/hosts/web/site"
    ;;
  build)
    build
    ;;
  bundle)
    [ $# -eq 2 ] || { echo "usage: tools/web.sh bundle DIR" >&2; exit 2; }
    build
    bundle "$2"
    ;;
  test)
    build
    bundle "$build_dir/hosts/web/bundle"
    # The page's videos are compared with the headless machine's frames by a
    # native build's video_check.
    if [ -z "${DEMOS_VIDEO_CHECK:-}" ]; then
      native=$build_dir/native-icons
      configure "$native" -DCMAKE_BUILD_TYPE=Release -DDEMOS_SDL=OFF -DDEMOS_BROWSER_TESTS=OFF
      build_targets "$native" video_check >/dev/null
      export DEMOS_VIDEO_CHECK=$native/tests/video_check
    fi
    status=0
    # Every group of the list CTest takes them from.
    while read -r group _; do
      "$python" "$source_dir/hosts/web/tests/web_tests.py" "$group" "$build_dir/hosts/web/bundle" </dev/null || status=1
    done < <(grep -v '^#' "$source_dir/hosts/web/tests/groups.txt")
    exit $status
    ;;
  measure)
    build
    bundle "$build_dir/hosts/web/bundle"
    exec "$python" "$source_dir/hosts/web/tests/measure.py" "$build_dir/hosts/web/bundle"
    ;;
  *)
    echo "usage: tools/web.sh [serve [PORT] | build | bundle DIR | test | measure]" >&2
    exit 2
    ;;
esac
