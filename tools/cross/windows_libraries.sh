#!/usr/bin/env bash
# windows_libraries.sh FOLDER - SDL2, zlib, libpng and giflib built for
# 64-bit Windows from Debian's own source packages, as static libraries
# installed into FOLDER/prefix, for the cross build (x86_64-w64-mingw32.cmake).
#
# Each library is the upstream version Debian 12 ships, the one the native
# build links (so the PNGs both write are the same bytes); the source comes
# from `apt-get source` with Debian's patches applied, the newest Debian
# revision of that version. A library already built is not fetched or built
# again: FOLDER/prefix/built/PACKAGE names the Debian version it was built
# from and this script's digest, so a changed way of building builds anew. Needs a deb-src entry for Debian's archive (added when missing) and
# the Debian packages dpkg-dev, cmake, make and g++-mingw-w64-x86-64-posix.
set -euo pipefail
folder=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$folder/prefix
sources=$folder/sources
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../build_common.sh"
jobs=$(parallel_jobs)
host=x86_64-w64-mingw32

# Debian source package and the upstream version pinned for it.
libraries=(zlib:1.2.13 libpng1.6:1.6.39 giflib:5.2.1 libsdl2:2.26.5)

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

# apt-get source needs the archive's source lists: the same URIs and suites as
# the binary ones, in a file of its own.
source_lists() {
  if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then return 0; fi
  echo "windows_libraries.sh: adding Debian's source lists (/etc/apt/sources.list.d/debian-sources.sources)" >&2
  local list=/etc/apt/sources.list.d/debian.sources
  [ -f "$list" ] || { echo "windows_libraries.sh: no $list to take the archive from" >&2; exit 1; }
  # The security archive's entries last: its index lists the release's own
  # revisions too, whose files only the main archive's pool has, and apt
  # fetches a version from the first entry that lists it.
  sed -e 's/^Types: deb$/Types: deb-src/' "$list" |
    awk -v RS= -v ORS='\n\n' '/security/ { later = later $0 ORS; next } { print } END { printf "%s", later }' |
    "${sudo[@]}" tee /etc/apt/sources.list.d/debian-sources.sources >/dev/null
  "${sudo[@]}" apt-get update -qq
}

upstream() {  # the upstream part of a Debian version: 1:1.2.13.dfsg-1 -> 1.2.13
  local version=${1#*:}
  version=${version%-*}
  version=${version%%+*}
  echo "${version%.dfsg}"
}

# Fetches PACKAGE's source into $sources/PACKAGE-VERSION; prints VERSION:
# the newest Debian revision of the pinned version that the archive serves.
fetch() {  # fetch PACKAGE UPSTREAM
  local package=$1 pinned=$2 version into
  local versions
  versions=$(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -Vru)
  if [ -z "$versions" ]; then
    echo "windows_libraries.sh: Debian has no source package $package" >&2
    exit 1
  fi
  for version in $versions; do
    [ "$(upstream "$version")" = "$pinned" ] || continue
    into=$sources/$package-$version
    if [ -f "$into/.unpacked" ]; then echo "$version"; return 0; fi
    rm -rf "$into" && mkdir -p "$into"
    if (cd "$into" && apt-get source -qq "$package=$version" >/dev/null 2>"$into.log"); then
      touch "$into/.unpacked"
      echo "$version"
      return 0
    fi
  done
  echo "windows_libraries.sh: no source of $package $pinned could be fetched (Debian has: $(echo $versions))" >&2
  cat "$into.log" >&2
  exit 1
}

tree() {  # the unpacked tree of PACKAGE VERSION
  find "$sources/$1-$2" -mindepth 1 -maxdepth 1 -type d | head -1
}

cmake_build() {  # cmake_build SOURCE NAME [options...]
  local source=$1 name=$2; shift 2
  cmake -S "$source" -B "$folder/build/$name" -DCMAKE_TOOLCHAIN_FILE="$here/x86_64-w64-mingw32.cmake" \
        -DDEMOS_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >/dev/null
  cmake --build "$folder/build/$name" -j "$jobs" >/dev/null
  cmake --install "$folder/build/$name" >/dev/null
}

# A static library of the named C files of a source tree.
archive() {  # archive SOURCE LIBRARY FILE...
  local source=$1 library=$2 objects=() file; shift 2
  mkdir -p "$folder/build/$library" "$prefix/lib"
  for file in "$@"; do
    $host-gcc-posix -O2 -c "$source/$file.c" -o "$folder/build/$library/$file.o"
    objects+=("$folder/build/$library/$file.o")
  done
  rm -f "$prefix/lib/lib$library.a"
  $host-ar rcs "$prefix/lib/lib$library.a" "${objects[@]}"
}

# zlib's and giflib's libraries are a few files each, compiled as their
# Makefiles do (Debian's zlib source leaves the Windows makefiles out).
build_zlib() {
  archive "$1" z adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
          trees uncompr zutil
  install -D -m 644 -t "$prefix/include" "$1/zlib.h" "$1/zconf.h"
}

build_libpng() {
  cmake_build "$1" libpng -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
              -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
}

build_giflib() {
  archive "$1" gif dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray
  install -D -m 644 -t "$prefix/include" "$1/gif_lib.h"
}

# The video (Windows' own driver, Direct3D, OpenGL and the software
# renderer), events, timers and threads; no sound, joysticks, sensors,
# OpenGL ES or Vulkan, which the programs never use.
build_libsdl2() {
  cmake_build "$1" libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
              -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
              -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_VIRTUAL_JOYSTICK=OFF \
              -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_OFFSCREEN=OFF
}

source_lists
mkdir -p "$prefix/built"
recipe=$(sha256sum "$0" | cut -c1-16)
for entry in "${libraries[@]}"; do
  package=${entry%%:*}
  pinned=${entry#*:}
  version=$(fetch "$package" "$pinned")
  if [ "$(cat "$prefix/built/$package" 2>/dev/null)" = "$version $recipe" ]; then continue; fi
  echo "windows_libraries.sh: building $package $version for Windows" >&2
  "build_${package%1.6}" "$(tree "$package" "$version")"
  echo "$version $recipe" >"$prefix/built/$package"
done
