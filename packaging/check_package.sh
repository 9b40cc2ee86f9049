#!/usr/bin/env bash
# check_package.sh - the package's life on a fresh Debian 12, run as root
# inside it (debian_root.sh): install, use as the desktop user, remove, purge.
#
#   check_package.sh PACKAGE.deb REFERENCE.gif
#
# REFERENCE.gif is what the build's own capture wrote for
# "capture distance_demo --frames 0-9 --gif": the installed demos3d-capture must write
# the same bytes. Each step prints one line; the first failure ends the run
# with status 1 and says what was found.
set -euo pipefail

deb=$1 reference=$2
step() { echo "check_package: $*"; }
fail() { echo "check_package: FAILED: $*" >&2; exit 1; }

package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)

# The libraries the executables link, and nothing else: the C and C++ run
# time, SDL2 and Xlib (the window; SDL2 needs Xlib itself), libXpresent (the
# display's blanks for --vsync), the Wayland client library (asking the
# compositor before SDL starts; SDL2 needs it itself), libpng (capture's and
# Print Screen's pictures), giflib (capture's animations), FFmpeg's
# libavcodec, libavformat, libavutil and libswscale (capture's videos) and
# zlib (the frame log's CRC-32 and the PNGs' pHYs; libpng needs zlib itself).
names_of() { tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g' | sort | tr '\n' ' '; }
declared=$(dpkg-deb -f "$deb" Depends | names_of)
expected="libavcodec59 libavformat59 libavutil57 libc6 libgcc-s1 libgif7 libpng16-16 libsdl2-2.0-0 libstdc++6 "
expected+="libswscale6 libwayland-client0 libx11-6 libxpresent1 zlib1g "
[ "$declared" = "$expected" ] || fail "Depends names '$declared', expected '$expected'"
for field in Pre-Depends Recommends Suggests; do
  [ -z "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has $field: $(dpkg-deb -f "$deb" "$field")"
done
step "$package $version depends on: $declared"

# Everything on the system apart from what changes by itself (logs, caches,
# apt's and dpkg's own records, temporary files).
system_files() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp -o -path /input \
    -o -path /var/log -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg \) -prune -o -print | sort
}
installed_packages() { dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }

apt-get update -q >/dev/null
installed_packages >/tmp/packages-before
system_files >/tmp/files-before

apt-get install -y -q "$deb" >/tmp/install.log 2>&1 || { cat /tmp/install.log; fail "apt-get install $deb"; }
installed_packages >/tmp/packages-after
comm -13 /tmp/packages-before /tmp/packages-after >/tmp/packages-new
# Each new package is the package itself or one its dependencies need.
apt-cache depends --recurse --installed --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
  "$package" | grep -v '^ ' | sort -u >/tmp/packages-needed
unneeded=$(comm -23 /tmp/packages-new /tmp/packages-needed | tr '\n' ' ')
[ -z "$unneeded" ] || fail "installed without being needed: $unneeded"
step "apt-get install pulled in $(($(wc -l </tmp/packages-new) - 1)) packages, each one needed by $package"

# The desktop user, with Debian's default PATH and nothing else.
as_user() {
  runuser -u user -- env -i HOME=/home/user USER=user LOGNAME=user LANG=C.UTF-8 \
    PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games "$@"
}
output=$(as_user distance_demo --version) || fail "distance_demo --version exited with $?"
[ "$output" = "distance_demo $version" ] || fail "distance_demo --version printed '$output', not the package's $version"
step "distance_demo --version: $output"
output=$(as_user flat_demo --help) || fail "flat_demo --help exited with $?"
[[ $output == "usage: flat_demo "* ]] || fail "flat_demo --help printed '$output'"
step "flat_demo --help: $(head -n 1 <<<"$output")"
page=$(as_user man -w demos3d-capture) || fail "man -w demos3d-capture exited with $?"
[ "$page" = /usr/share/man/man1/demos3d-capture.1.gz ] || fail "man -w demos3d-capture found '$page'"
step "man -w demos3d-capture: $page"
! as_user sh -c "command -v capture" >/dev/null || fail "the package put a command named capture on the PATH"
work=$(as_user mktemp -d)
as_user sh -c "cd $work && demos3d-capture distance_demo --frames 0-9 --gif frames.gif" ||
  fail "demos3d-capture exited with $?"
cmp "$work/frames.gif" "$reference" || fail "the installed demos3d-capture wrote another GIF than the build's"
step "demos3d-capture distance_demo --frames 0-9 --gif: the build's bytes"
# Debian's FFmpeg libraries, as the package pulls them in, make every format.
for video in frames.webm frames.mp4 frames.mkv frames.apng; do
  as_user sh -c "cd $work && demos3d-capture distance_demo --frames 0-9 --video $video" ||
    fail "demos3d-capture --video $video exited with $?"
  [ -s "$work/$video" ] || fail "demos3d-capture --video $video wrote nothing"
done
step "demos3d-capture distance_demo --frames 0-9 --video: a WebM, an MP4, a Matroska and an APNG file"
# The menu starts what each entry's Exec names, found on the user's PATH.
for entry in $(dpkg -L "$package" | grep '^/usr/share/applications/.*\.desktop$'); do
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  found=$(as_user sh -c "command -v $program") || fail "$entry runs '$program', not on PATH"
  step "menu entry $(basename "$entry") runs $found"
done

# Remove, then install again and purge: both must leave nothing of the package.
dpkg -L "$package" >/tmp/package-files
apt-get remove -y -q "$package" >/tmp/remove.log 2>&1 || { cat /tmp/remove.log; fail "apt-get remove"; }
left=$(comm -23 <(sort /tmp/package-files | while read -r path; do [ -e "$path" ] && echo "$path"; done) \
  /tmp/files-before | tr '\n' ' ')
[ -z "$left" ] || fail "apt-get remove left $left"
! dpkg-query -W "$package" >/dev/null 2>&1 || fail "dpkg still knows $package after the removal"
step "apt-get remove left none of the package's files"

apt-get install -y -q "$deb" >/tmp/install.log 2>&1 || { cat /tmp/install.log; fail "apt-get install $deb again"; }
apt-get purge -y -q "$package" >/tmp/purge.log 2>&1 || { cat /tmp/purge.log; fail "apt-get purge"; }
apt-get autoremove --purge -y -q >>/tmp/purge.log 2>&1 || { cat /tmp/purge.log; fail "apt-get autoremove --purge"; }
! dpkg-query -W "$package" >/dev/null 2>&1 || fail "dpkg still knows $package after the purge"
installed_packages | cmp -s - /tmp/packages-before ||
  fail "after the purge the packages differ: $(installed_packages | diff /tmp/packages-before - | grep '^[<>]' | tr '\n' ' ')"
system_files | cmp -s - /tmp/files-before ||
  fail "after the purge the files differ: $(system_files | diff /tmp/files-before - | grep '^[<>]' | head -n 20 | tr '\n' ' ')"
step "apt-get purge and autoremove left the system's packages and files as they were"
