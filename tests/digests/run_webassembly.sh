#!/usr/bin/env bash
# run_webassembly.sh SOURCE_DIR BUILD_DIR - the digest runner built as
# WebAssembly with Debian's Emscripten (portable extended arithmetic: its
# long double is IEEE quadruple) in BUILD_DIR, then run under node against
# the digests taken on x86-64.
set -euo pipefail
source_dir=$1
build_dir=$2
missing() {
  echo "run_webassembly.sh: $1 not found (Debian package $2: apt-get install $2)" >&2
  exit 1
}
command -v emcmake >/dev/null || missing emcmake emscripten
command -v node >/dev/null || missing node nodejs
# Debian's node does not look in Debian's own module folder, where the
# optimising linker finds acorn.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
source "$source_dir/tools/build_common.sh"
# The font generator runs under node at build time; emcmake's default
# emulator line adds a threads flag that today's node refuses.
configure_with emcmake "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)"
# Two compilers at a time (fewer if DEMOS_JOBS says so): the test runs beside
# the rest of the suite.
jobs=$(parallel_jobs)
DEMOS_JOBS=$((jobs < 2 ? jobs : 2)) build_targets "$build_dir" digest_runner >/dev/null
exec node "$build_dir/tests/digests/digest_runner.js"
