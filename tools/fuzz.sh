#!/usr/bin/env bash
# fuzz.sh - build the key-stream fuzz targets with clang and run each for a fixed time.
#
#   tools/fuzz.sh [SECONDS]        default 30: SECONDS for distance_demo, then SECONDS for flat_demo
#
# The build lives in build-fuzz/ (DEMOS_FUZZ_BUILD to put it elsewhere): clang,
# ASan + UBSan on the whole tree, libFuzzer's coverage on the modules. Each
# program keeps its corpus in build-fuzz/corpus/PROGRAM, seeded on the first
# run; an input that breaks a check, crashes or trips a sanitizer is written to
# build-fuzz/findings/PROGRAM/ and the script exits non-zero. Replay one with
#   build-fuzz/fuzz/fuzz_distance_demo build-fuzz/findings/distance_demo/crash-...
# Needs the Debian packages ./dev installs, and clang with libclang-rt-14-dev
# (installed here when missing). DEMOS_CMAKE_OPTIONS and DEMOS_JOBS are taken
# as ./dev takes them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: tools/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac
build=${DEMOS_FUZZ_BUILD:-build-fuzz}

source tools/build_common.sh
parallel_jobs >/dev/null  # DEMOS_JOBS refused before anything is installed
install_missing clang libclang-rt-14-dev
# shellcheck disable=SC2086  # DEMOS_CMAKE_OPTIONS holds several words, as for ./dev
CXX=clang++ configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMOS_SANITIZE=ON -DDEMOS_FUZZ=ON \
  -DDEMOS_SDL=OFF ${DEMOS_CMAKE_OPTIONS:-}
build_targets "$build" "${programs[@]/#/fuzz_}"

# Seeds: one record each of the stream's main kinds (see tests/run_checks/key_stream.h).
# Control byte: bit 7 extended, bits 3-6 repeat index, bits 0-2 gap.
seed() {  # seed PROGRAM NAME BYTES...
  local file="$build/corpus/$1/seed-$2"
  shift 2
  [ -f "$file" ] || printf "$(printf '\\x%02x' "$@")" >"$file"
}
status=0
for program in "${programs[@]}"; do
  mkdir -p "$build/corpus/$program" "$build/findings/$program"
  seed "$program" enter 0x00 0x0d 0x01 0x0d 0x01 0x0d 0x01 0x0d 0x01 0x0d
  seed "$program" hold-a 0x00 0x0d 0x71 0x61                 # 1024 A, one a frame
  seed "$program" hold-q 0x00 0x0d 0x79 0x71                 # 2048 Q, one a frame
  seed "$program" space-storm 0x00 0x0d 0x59 0x20 0x01 0x52  # 128 SPACE, then R
  seed "$program" flood 0x00 0x0d 0x60 0x0d 0x01 0x1b        # 256 ENTER in frame 0, then ESC
  seed "$program" extended 0x80 0x51 0x81 0x41 0x81 0x52 0x81 0x1b  # PgDn, F7, Ins, then ext:27
  echo "fuzz: $program for $seconds s" >&2
  if ! "$build/fuzz/fuzz_$program" -max_total_time="$seconds" -max_len=256 -len_control=0 -timeout=20 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$program/" "$build/corpus/$program"; then
    echo "fuzz: $program: findings in $build/findings/$program/" >&2
    status=1
  fi
done
exit $status
