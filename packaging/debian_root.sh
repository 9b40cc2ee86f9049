#!/usr/bin/env bash
# debian_root.sh - runs a command as root in a throwaway copy of a fresh,
# minimal Debian 12 system, through chroot: the honest place to try a package.
#
#   sudo packaging/debian_root.sh CACHE_DIR INPUT_DIR -- COMMAND [ARG...]
#
# The system is made once with debootstrap (--variant=minbase, bookworm) from
# the Debian mirror the host's apt uses (or DEMOS_DEBIAN_MIRROR), brought up to
# date from bookworm-updates and bookworm-security, with man-db and a desktop
# user "user"; it is kept as CACHE_DIR/debian-12-root.tar, owned by whoever
# ran sudo, and made again when deleted. Downloaded packages are kept in
# CACHE_DIR/debs for the next run.
#
# Each run unpacks the system into a new directory, copies INPUT_DIR to
# /input, mounts /proc, /sys (read-only) and a /dev of its own, takes the
# host's name resolution and apt proxy, and runs COMMAND with a clean
# environment and no standard input. Its exit status is COMMAND's (124 after
# DEMOS_ROOT_TIMEOUT seconds, 900 unless set). Whatever COMMAND leaves
# running is stopped, and the directory is unmounted and deleted, also when
# the run is interrupted.
set -euo pipefail

die() { echo "debian_root: $*" >&2; exit 2; }

[ $# -ge 4 ] && [ "$3" = -- ] || die "usage: debian_root.sh CACHE_DIR INPUT_DIR -- COMMAND [ARG...]"
[ "$(id -u)" -eq 0 ] || die "needs root for debootstrap, mount and chroot (run it with sudo)"
cache=$1 input=$2
shift 3
[ -d "$input" ] || die "no folder $input"
for tool in debootstrap chroot mount umount tar flock; do
  command -v "$tool" >/dev/null || die "$tool is missing (apt-get install debootstrap)"
done
mkdir -p "$cache/debs"
cache=$(readlink -f "$cache")
tarball=$cache/debian-12-root.tar
owner=${SUDO_UID:-0}:${SUDO_GID:-0}

# The host's own Debian 12 mirrors, as its apt knows them.
host_mirror() {  # SUITE
  apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 2>/dev/null |
    awk -v suite="$1" '$2 == suite { print $1; exit }'
}
mirror=${DEMOS_DEBIAN_MIRROR:-$(host_mirror bookworm)}
mirror=${mirror:-http://deb.debian.org/debian/}
security=$(host_mirror bookworm-security)
security=${security:-http://deb.debian.org/debian-security/}

root="" mounted=()
mount_in() {  # TARGET MOUNT-ARGUMENTS...
  local target=$root$1
  shift
  mount "$@" "$target"
  mounted=("$target" "${mounted[@]}")
}

stop_processes() {  # every process whose root is inside $root
  local signal pid link left
  for signal in TERM KILL; do
    left=0
    for pid in /proc/[0-9]*; do
      link=$(readlink "$pid/root" 2>/dev/null) || continue
      if [ "$link" = "$root" ] || [[ $link == "$root"/* ]]; then
        kill -s "$signal" "${pid#/proc/}" 2>/dev/null && left=1
      fi
    done
    [ "$left" -eq 0 ] && return 0
    sleep 1
  done
}

unmount_all() {
  local target
  for target in "${mounted[@]}"; do
    umount "$target" 2>/dev/null || umount -l "$target"
  done
  mounted=()
}

cleanup() {
  [ -n "$root" ] || return 0
  stop_processes
  unmount_all
  rm -rf --one-file-system "$(dirname "$root")"
  chown -R "$owner" "$cache"
  root=""
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Unpacks (or debootstraps) a root into a new directory and readies it.
open_root() {  # FRESH: 1 to debootstrap instead of unpacking the cache
  root=$(mktemp -d "$cache/run.XXXXXX")/root
  if [ "$1" -eq 1 ]; then
    echo "debian_root: making a minimal Debian 12 from $mirror (once; kept in $tarball)" >&2
    debootstrap --variant=minbase --include=man-db bookworm "$root" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
      die "debootstrap failed; see $cache/debootstrap.log"
  else
    mkdir "$root"
    tar -C "$root" -xf "$tarball"
  fi
  cat >"$root/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  rm -f "$root/etc/apt/sources.list"
  apt-config dump | grep -E '^Acquire::(http|https)(::[^ ]+)?::Proxy ' >"$root/etc/apt/apt.conf.d/90host-proxy" || true
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  cp -L /etc/hosts "$root/etc/hosts"
  mount_in /proc -t proc proc
  mount_in /sys -t sysfs -o ro sysfs
  mount_in /dev -t tmpfs -o mode=0755,nosuid devices
  local node
  for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
    IFS=: read -r name major minor <<<"$node"
    mknod -m 0666 "$root/dev/$name" c "$major" "$minor"
  done
  ln -s /proc/self/fd "$root/dev/fd"
  mkdir "$root/dev/pts" "$root/dev/shm"
  mount_in /dev/pts -t devpts -o newinstance,ptmxmode=0666 devpts
  ln -s pts/ptmx "$root/dev/ptmx"
  mount_in /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
  mount_in /var/cache/apt/archives --bind "$cache/debs"
}

# What a command in the root sees: a clean environment, and the host's proxy.
root_environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
                  DEBIAN_FRONTEND=noninteractive)
for proxy in http_proxy https_proxy; do
  [ -n "${!proxy:-}" ] && root_environment+=("$proxy=${!proxy}")
done
in_root() { chroot "$root" /usr/bin/env -i "${root_environment[@]}" "$@" </dev/null; }

# One run at a time: they share the system's making and the downloaded packages.
exec 9>"$cache/.lock"
flock 9
if [ ! -f "$tarball" ]; then
  open_root 1
  # The updates a new installation gets, and a desktop user in the usual groups.
  { in_root apt-get update && in_root apt-get -y dist-upgrade &&
      in_root useradd --create-home --shell /bin/bash --groups cdrom,floppy,audio,dip,video,plugdev,users user
  } >>"$cache/debootstrap.log" 2>&1 || die "could not finish the new system; see $cache/debootstrap.log"
  rm -f "$root/etc/resolv.conf" "$root/etc/apt/apt.conf.d/90host-proxy"
  unmount_all
  tar -C "$root" -cf "$tarball.new" .
  chown "$owner" "$tarball.new"
  mv "$tarball.new" "$tarball"
  cleanup
fi

open_root 0
mkdir "$root/input"
cp -r "$input/." "$root/input/"
status=0
timeout --kill-after=10 "${DEMOS_ROOT_TIMEOUT:-900}" \
  chroot "$root" /usr/bin/env -i "${root_environment[@]}" "$@" </dev/null 9>&- || status=$?
exit "$status"
