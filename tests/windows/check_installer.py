#!/usr/bin/env python3
"""check_installer.py - the installer and the zip as a Windows user uses them, under Wine.

    check_installer.py INSTALLER ZIP BIN NATIVE_CAPTURE VERSION

In a Wine prefix of its own (DEMOS_WINE_PREFIX, made anew): the installer,
run silently (/S) by a user without administrator rights, puts exactly the
programs, the capture tool, the README, the licence and the uninstaller
into the user's own programs folder, byte for byte the build's (BIN); two
Start menu entries; and one entry in the user's list of installed programs,
nothing machine-wide. The installed programs run from there: --version, and
the capture tool's GIF byte for byte the native tool's. The uninstaller, run
silently, leaves no file and no registry key that was not there before. The
zip holds the same files in one folder named with the version, and its
capture tool runs from where it was unpacked. Exit 0 when every check
holds, 1 otherwise.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive_wine import RT_MANIFEST, PeFile  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from window_harness import EVENT_TIMEOUT, Failure, check, wait_until  # noqa: E402

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
PRODUCT = "demos3d"
INSTALLED = ["LICENSE.txt", "README.txt", "capture.exe", "distance_demo.exe", "flat_demo.exe", "uninstall.exe"]
PACKED = [name for name in INSTALLED if name != "uninstall.exe"]
UNINSTALL_KEY = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\" + PRODUCT  # as the .reg files write it


def environment(prefix):
    values = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        values.pop(name, None)
    return values


def wine(prefix, *arguments, timeout=4 * EVENT_TIMEOUT):
    try:
        return subprocess.run([WINE, *arguments], env=environment(prefix), capture_output=True, text=True,
                              timeout=timeout, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise Failure("wine %s did not end within %.0f s" % (" ".join(arguments), timeout))


def settle(prefix):
    """Wine's server ended, which writes the registry's files."""
    subprocess.run([WINESERVER, "-w"], env=environment(prefix), timeout=4 * EVENT_TIMEOUT)


def temporary(relative):
    parts = relative.lower().split(os.sep)
    return "temp" in parts or parts[:2] == ["windows", "temp"]


def snapshot(prefix):
    """Every file of drive C: outside the temporary folders, and every registry key."""
    drive = os.path.join(prefix, "drive_c")
    files = set()
    for root, folders, names in os.walk(drive):
        for name in names + [folder for folder in folders if os.path.islink(os.path.join(root, folder))]:
            relative = os.path.relpath(os.path.join(root, name), drive)
            if not temporary(relative):
                files.add(relative)
    keys = set()
    for hive in ("user.reg", "system.reg"):
        with open(os.path.join(prefix, hive), encoding="utf-8", errors="replace") as registry:
            keys |= {(hive, match.group(1)) for match in map(re.compile(r"^\[(.+?)\]").match, registry) if match}
    return files, keys


def user_folder(prefix):
    users = [name for name in os.listdir(os.path.join(prefix, "drive_c", "users")) if name.lower() != "public"]
    check(len(users) == 1, "one user in the prefix (%s)" % users)
    return os.path.join(prefix, "drive_c", "users", users[0])


def same_bytes(a, b):
    with open(a, "rb") as first, open(b, "rb") as second:
        return first.read() == second.read()


def reference_gif(native_capture, folder):
    path = os.path.join(folder, "native.gif")
    subprocess.run([native_capture, "distance_demo", "--frames", "0-9", "--gif", path], check=True,
                   timeout=EVENT_TIMEOUT)
    return path


def run_capture(prefix, capture, folder, reference):
    """The capture tool at `capture` (a Windows path) writes the native GIF's bytes."""
    gif = os.path.join(folder, "windows.gif")
    done = wine(prefix, capture, "distance_demo", "--frames", "0-9", "--gif", "Z:" + gif.replace("/", "\\"))
    check(done.returncode == 0, "%s ran (exit code %d: %s)" % (capture, done.returncode, done.stderr.strip()))
    check(same_bytes(gif, reference), "its GIF is byte for byte the native capture tool's")
    os.remove(gif)


def check_installer(installer, bin_folder, native_capture, version, prefix, folder):
    manifest = PeFile(installer).resources().get(RT_MANIFEST, [b""])[0].decode(errors="replace")
    check('level="asInvoker"' in manifest, "the installer asks for no administrator rights (asInvoker)")
    shutil.rmtree(prefix, ignore_errors=True)
    made = wine(prefix, "wineboot", "--init")
    settle(prefix)
    check(os.path.exists(os.path.join(prefix, "user.reg")), "a new Wine prefix (%s)" % made.stderr.strip()[-200:])
    files_before, keys_before = snapshot(prefix)

    done = wine(prefix, "Z:" + installer.replace("/", "\\"), "/S")
    check(done.returncode == 0, "the silent install ends with exit code 0 (got %d)" % done.returncode)
    settle(prefix)
    home = user_folder(prefix)
    place = os.path.join(home, "AppData", "Local", "Programs", PRODUCT)
    check(os.path.isdir(place), "installed in the user's programs folder (%s)" % os.path.relpath(place, prefix))
    check(sorted(os.listdir(place)) == INSTALLED, "holding %s (got %s)" % (INSTALLED, sorted(os.listdir(place))))
    for name in ("distance_demo.exe", "flat_demo.exe", "capture.exe"):
        check(same_bytes(os.path.join(place, name), os.path.join(bin_folder, name)), "%s is the build's" % name)
    menu = os.path.join(home, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", PRODUCT)
    check(os.path.isdir(menu) and sorted(os.listdir(menu)) == ["distance_demo.lnk", "flat_demo.lnk"],
          "Start menu entries for both programs (%s)" % (sorted(os.listdir(menu)) if os.path.isdir(menu) else "none"))
    with open(os.path.join(prefix, "user.reg"), encoding="utf-8", errors="replace") as registry:
        user = registry.read()
    entry = re.search(r"^\[" + re.escape(UNINSTALL_KEY) + r"\].*?(?=^\[|\Z)", user, re.M | re.S)
    check(entry and '"DisplayVersion"="%s"' % version in entry.group(0), "the user's list of installed programs "
          "has it, version %s" % version)
    check('"QuietUninstallString"=' in entry.group(0), "with a silent uninstall")
    with open(os.path.join(prefix, "system.reg"), encoding="utf-8", errors="replace") as registry:
        check(PRODUCT not in registry.read(), "nothing machine-wide in the registry")

    windows_place = "C:\\users\\%s\\AppData\\Local\\Programs\\%s\\" % (os.path.basename(home), PRODUCT)
    for program in ("distance_demo", "flat_demo"):
        shown = wine(prefix, windows_place + program + ".exe", "--version")
        check(shown.returncode == 0 and shown.stdout.strip() == "%s %s" % (program, version),
              "the installed %s runs: %r" % (program, shown.stdout.strip()))
    run_capture(prefix, windows_place + "capture.exe", folder, reference_gif(native_capture, folder))

    done = wine(prefix, windows_place + "uninstall.exe", "/S")
    check(done.returncode == 0, "the silent uninstall starts (exit code %d)" % done.returncode)
    # The uninstaller runs on from a copy of itself in the temporary folder.
    wait_until(lambda: not os.path.exists(place) and not os.path.exists(menu), "the uninstaller removing the "
               "installed folder and the Start menu entries", timeout=4 * EVENT_TIMEOUT)
    settle(prefix)
    files_after, keys_after = snapshot(prefix)
    check(not files_after - files_before, "no file left that was not there before (left: %s)"
          % sorted(files_after - files_before))
    check(not keys_after - keys_before, "no registry key left that was not there before (left: %s)"
          % sorted(keys_after - keys_before))


def check_zip(zip_path, bin_folder, native_capture, version, prefix, folder):
    top = "%s-%s-windows-x86_64/" % (PRODUCT, version)
    with zipfile.ZipFile(zip_path) as archive:
        names = sorted(name for name in archive.namelist() if not name.endswith("/"))
        check(names == sorted(top + name for name in PACKED), "the zip holds %s in %s (got %s)" % (PACKED, top, names))
        archive.extractall(folder)
    unpacked = os.path.join(folder, top)
    for name in ("distance_demo.exe", "flat_demo.exe", "capture.exe"):
        check(same_bytes(os.path.join(unpacked, name), os.path.join(bin_folder, name)), "the zip's %s is the build's"
              % name)
    run_capture(prefix, "Z:" + os.path.join(unpacked, "capture.exe").replace("/", "\\"), folder,
                reference_gif(native_capture, folder))


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    installer, zip_path, bin_folder, native_capture, version = sys.argv[1:]
    prefix = os.environ.get("DEMOS_WINE_PREFIX")
    try:
        for path, what in ((installer, "installer"), (zip_path, "zip"), (native_capture, "native capture tool"),
                           (WINE, "Wine (Debian package wine64)")):
            if not os.path.exists(path):
                raise Failure("no %s at %s" % (what, path))
        if not prefix:
            raise Failure("DEMOS_WINE_PREFIX names no prefix of the test's own")
        started = time.monotonic()
        with tempfile.TemporaryDirectory() as folder:
            check_installer(installer, bin_folder, native_capture, version, prefix, folder)
        with tempfile.TemporaryDirectory() as folder:
            check_zip(zip_path, bin_folder, native_capture, version, prefix, folder)
        print("installer %d bytes, zip %d bytes; checked in %.0f s" % (
            os.path.getsize(installer), os.path.getsize(zip_path), time.monotonic() - started))
        return 0
    except Failure as failure:
        print("FAILED:", failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
