#!/usr/bin/env bash
# fuzz.sh - build the fuzz targets with clang and run each for a fixed time.
#
#   tools/fuzz.sh [SECONDS]        default 30: SECONDS for each program's key
#                                  stream, then SECONDS / 3 (at least 1) for
#                                  each reader of untrusted input
#
# The targets (fuzz/CMakeLists.txt): fuzz_distance_demo and fuzz_flat_demo,
# a whole checked run under a key stream; fuzz_key_script (a key-script
# file), fuzz_replay_link (a page's #replay= link), fuzz_desktop_options and
# fuzz_capture_options (a command line, its words parted by NUL bytes). The
# readers parse in microseconds, so a third of the time reaches as far as
# they go; a run of them is held to memory of the input's order: no single
# allocation of 1 MiB or more (-malloc_limit_mb=1; an input is at most 4 KiB,
# so only an allocation sized by a number in it, a frame or a pause, gets
# there) and 256 MB resident at most, ASan's quarantine cut to 16 MB so the
# figure is the reader's own.
#
# The build lives in build-fuzz/ (DEMOS_FUZZ_BUILD to put it elsewhere): clang,
# ASan + UBSan on the whole tree, libFuzzer's coverage on the modules. Each
# target keeps its corpus in build-fuzz/corpus/NAME, seeded on the first run
# (the readers' from fuzz/seeds/ and the lines below); an input that breaks a
# check, crashes, trips a sanitizer or goes past a limit is written to
# build-fuzz/findings/NAME/ and the script exits non-zero. Replay one with
#   build-fuzz/fuzz/fuzz_NAME build-fuzz/findings/NAME/crash-...
# Needs the Debian packages ./dev installs, and clang with libclang-rt-14-dev
# (installed here when missing). DEMOS_CMAKE_OPTIONS and DEMOS_JOBS are taken
# as ./dev takes them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
case "$seconds" in
  '' | *[!0-9]* | 0) echo "usage: tools/fuzz.sh [SECONDS] (1 or more)" >&2; exit 2 ;;
esac
reader_seconds=$((seconds / 3 > 0 ? seconds / 3 : 1))
build=${DEMOS_FUZZ_BUILD:-build-fuzz}

source tools/build_common.sh
parallel_jobs >/dev/null  # DEMOS_JOBS refused before anything is installed
install_missing clang libclang-rt-14-dev
# shellcheck disable=SC2086  # DEMOS_CMAKE_OPTIONS holds several words, as for ./dev
CXX=clang++ configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMOS_SANITIZE=ON -DDEMOS_FUZZ=ON \
  -DDEMOS_SDL=OFF ${DEMOS_CMAKE_OPTIONS:-}
build_targets "$build" fuzz_targets

status=0
fuzz() {  # fuzz NAME SECONDS LIBFUZZER-OPTION...
  local name=$1 time=$2
  shift 2
  mkdir -p "$build/findings/$name"
  echo "fuzz: $name for $time s" >&2
  if ! "$build/fuzz/fuzz_$name" -max_total_time="$time" -print_final_stats=1 "$@" \
    -artifact_prefix="$build/findings/$name/" "$build/corpus/$name"; then
    echo "fuzz: $name: findings in $build/findings/$name/" >&2
    status=1
  fi
}

# Key-stream seeds: one record each of the stream's main kinds (see
# tests/run_checks/key_stream.h). Control byte: bit 7 extended, bits 3-6
# repeat index, bits 0-2 gap.
seed() {  # seed TARGET NAME BYTES...
  local file="$build/corpus/$1/seed-$2"
  shift 2
  [ -f "$file" ] || printf "$(printf '\\x%02x' "$@")" >"$file"
}
for program in "${programs[@]}"; do
  mkdir -p "$build/corpus/$program"
  seed "$program" enter 0x00 0x0d 0x01 0x0d 0x01 0x0d 0x01 0x0d 0x01 0x0d
  seed "$program" hold-a 0x00 0x0d 0x71 0x61                 # 1024 A, one a frame
  seed "$program" hold-q 0x00 0x0d 0x79 0x71                 # 2048 Q, one a frame
  seed "$program" space-storm 0x00 0x0d 0x59 0x20 0x01 0x52  # 128 SPACE, then R
  seed "$program" flood 0x00 0x0d 0x60 0x0d 0x01 0x1b        # 256 ENTER in frame 0, then ESC
  seed "$program" extended 0x80 0x51 0x81 0x41 0x81 0x52 0x81 0x1b  # PgDn, F7, Ins, then ext:27
  fuzz "$program" "$seconds" -max_len=256 -len_control=0 -timeout=20 -rss_limit_mb=4096
done

# The readers' seeds: the key scripts of fuzz/seeds/, as files and as the
# page's links to them (encodeURIComponent), and a few command lines.
link() {  # link FILE: the file's bytes percent-encoded as the page writes them
  od -An -v -tu1 "$1" | tr -s ' \n' '\n\n' | awk 'NF {
    c = sprintf("%c", $1)
    if (c ~ /[A-Za-z0-9_.!~*()\047-]/ && $1 < 128) printf "%s", c; else printf "%%%02X", $1 }'
}
words() {  # words TARGET NAME WORD...: the words parted by NUL bytes
  local file="$build/corpus/$1/seed-$2"
  shift 2
  [ -f "$file" ] || { printf '%s' "$1"; shift; [ $# -eq 0 ] || printf '\0%s' "$@"; } >"$file"
}
mkdir -p "$build/corpus/key_script" "$build/corpus/replay_link" "$build/corpus/desktop_options" \
  "$build/corpus/capture_options"
for script in fuzz/seeds/key_script/*.keys; do
  name=$(basename "$script" .keys)
  [ -f "$build/corpus/key_script/seed-$name" ] || cp "$script" "$build/corpus/key_script/seed-$name"
  [ -f "$build/corpus/replay_link/seed-$name" ] || link "$script" >"$build/corpus/replay_link/seed-$name"
done
words desktop_options window --window 1280x960 --fullscreen
words desktop_options files --record run.keys --replay=old.keys --vsync --stats
words desktop_options help --window=32X16384 --help
words desktop_options version --version
words capture_options keys distance_demo --keys "10:SPACE 20:q,30:PAUSE:70" --frames 0-359 --png out --scale 2
words capture_options explain --keys-file run.keys --explain last --out explained
words capture_options video flat_demo --start-key ext:59 --video run.webm --fps 60 --gif - --aspect
words capture_options text flat_demo --text=- --frames=300-301
reader=(-max_len=4096 -timeout=10 -malloc_limit_mb=1 -rss_limit_mb=256)
for target in key_script replay_link desktop_options capture_options; do
  if [ ! -x "$build/fuzz/fuzz_$target" ]; then
    echo "fuzz: $target not built (capture comes with DEMOS_TOOLS)" >&2
    continue
  fi
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16 fuzz "$target" "$reader_seconds" "${reader[@]}"
done
exit $status
