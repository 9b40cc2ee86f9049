# build_common.sh - what every script that builds shares (./dev, tools/fuzz.sh,
# tools/web.sh, the WebAssembly digests, the Windows libraries): sourced, never run.
#
#   source tools/build_common.sh
#   install_missing PACKAGE...         the Debian packages not yet installed (sudo when not root)
#   parallel_jobs                      how many compilers and tests at once: DEMOS_JOBS, or the
#                                      machine's cores when unset
#   configure DIR [CMAKE OPTION...]    DIR configured with exactly these options (below)
#   configure_with WRAPPER DIR [CMAKE OPTION...]   the same through a wrapper (emcmake)
#   build_targets DIR TARGET...        builds those targets of DIR, DEMOS_JOBS at a time, even
#                                      one the sources added since DIR was last configured
#   programs                           the programs, as the build lists them (DEMOS_PROGRAMS in
#                                      the top-level CMakeLists.txt), the first the default
#
# A build folder remembers the command that configured it (with the compiler
# and flag variables CMake reads from the environment), in
# DIR/configure-command.txt. configure runs CMake when there is no cache, or
# when the command differs from the one remembered: then afresh (cmake
# --fresh), so an option given before and not now is back at its default,
# never kept silently. When nothing changed it does nothing, and a call costs
# only the build's own up-to-date check. Sources need not be given: the
# repository holding this file is the source folder.

build_common_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2207  # the names are words
programs=($(sed -n 's/^set(DEMOS_PROGRAMS \(.*\))$/\1/p' "$build_common_source/CMakeLists.txt" 2>/dev/null))

install_missing() {  # install_missing PACKAGE...
  # One question to dpkg for them all: a warm call stays cheap.
  local installed missing=() package
  # dpkg-query fails when it knows some of them not at all: that is an answer too.
  installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true; } |
                awk '/ ok installed$/ { printf "%s ", $1 }')"
  for package in "$@"; do
    [[ $installed == *" $package "* ]] || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "$(basename "$0"): installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

parallel_jobs() {
  local count=${DEMOS_JOBS:-}
  if [ -z "$count" ]; then
    nproc 2>/dev/null || echo 2
    return 0
  fi
  case "$count" in
    *[!0-9]* | 0*)
      echo "$(basename "$0"): DEMOS_JOBS must be a whole number of jobs, 1 or more (it is '$count')" >&2
      return 2
      ;;
  esac
  echo "$count"
}

configure() {  # configure DIR [CMAKE OPTION...]
  configure_with "" "$@"
}

configure_with() {  # configure_with WRAPPER DIR [CMAKE OPTION...]; WRAPPER "" for none
  local wrapper=$1 dir=$2
  shift 2
  local options=(-S "$build_common_source" -B "$dir" "$@")
  local record=$dir/configure-command.txt wanted
  # The command a word a line, then what CMake takes from the environment into a new cache.
  wanted=$(printf '%s\n' $wrapper cmake "${options[@]}"
           printf 'environment: CC=%s CXX=%s CPPFLAGS=%s CFLAGS=%s CXXFLAGS=%s LDFLAGS=%s\n' \
             "${CC:-}" "${CXX:-}" "${CPPFLAGS:-}" "${CFLAGS:-}" "${CXXFLAGS:-}" "${LDFLAGS:-}")
  if [ -f "$dir/CMakeCache.txt" ] && [ -f "$record" ] && [ "$(cat "$record")" = "$wanted" ]; then
    return 0
  fi
  local fresh=()
  if [ -f "$dir/CMakeCache.txt" ]; then
    fresh=(--fresh)
    echo "$(basename "$0"): configuring $dir afresh: the options differ from its last ones" >&2
  fi
  rm -f "$record"
  $wrapper cmake "${fresh[@]}" "${options[@]}" >/dev/null || return 1
  printf '%s\n' "$wanted" >"$record"
}

# Make reads the Makefile before CMake's own check would write it anew, so a
# target added to the sources since then would be "no rule to make target":
# the check runs by itself first (a few milliseconds when nothing changed).
# Other generators see to that themselves.
build_targets() {  # build_targets DIR TARGET...
  local dir=$1 count
  shift
  count=$(parallel_jobs) || return
  if [ -f "$dir/Makefile" ]; then
    cmake --build "$dir" --target cmake_check_build_system >/dev/null || return
  fi
  cmake --build "$dir" -j "$count" --target "$@"
}
