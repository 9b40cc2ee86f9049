#!/usr/bin/env python3
"""The layers of the tree, and a check that every include keeps to them.

    tools/layers.py check [ROOT]   exit 1, naming each file and line, when an
                                   include reaches up a layer or across to a
                                   folder of its own layer, when a window
                                   system's header is included outside the
                                   hosts, or when a CMake file exports the
                                   repository root as an include path
    tools/layers.py print [ROOT]   the layers, lowest first, each folder with
                                   the folders its includes reach (./dev layers)

ROOT is the repository (default: this script's). A git work tree is read as
git lists it, any other folder as it stands. Every quoted include is resolved
the way the build resolves it ("folder/header.h" from the folder's own
library); an include that names no file of the tree must be one of the
generated headers below.
"""

import os
import re
import subprocess
import sys

# Lowest first. A folder may include its own headers and those of folders in
# lower layers, never one of its own layer or above. A folder's subfolders
# belong to it unless listed themselves (the longest prefix decides).
LAYERS = [
    ("coprocessor", "support"),
    ("pc",),
    ("math3d", "mode13"),
    ("solids",),
    ("demo_common",),
    ("distance_demo", "flat_demo"),
    ("programs", "replay"),
    ("hosts/headless", "hosts/sdl", "hosts/web"),
    ("explain",),
    ("tools/capture", "tools/icons", "bench"),
    ("tests/run_checks",),
    ("tests", "fuzz"),
]

# What each layer is, for `print`.
JOBS = {
    "coprocessor": "the extended reals and the conversions",
    "support": "code page 437, UTF-8, the sharp scaler, files, the version",
    "pc": "the PC the programs call",
    "math3d": "points, tables, point operations",
    "mode13": "graphics mode, pages, palette, retrace; pixel, span, line",
    "solids": "solids, transformation, visibility, fill, flat shading",
    "demo_common": "what both demos are built from",
    "distance_demo": "the distance-shading demo",
    "flat_demo": "the flat-shading demo",
    "programs": "the list of the programs",
    "replay": "key scripts, recording, replaying",
    "hosts/headless": "the PC without a window",
    "hosts/sdl": "the desktop window and the desktop executables",
    "hosts/web": "the page's canvas and the site",
    "explain": "a frame drawn again step by step, every number and byte recorded",
    "tools/capture": "frames, GIFs and text from key scripts",
    "tools/icons": "the programs' icons",
    "bench": "benchmarks",
    "tests/run_checks": "checked whole runs, for the soak and the fuzzers",
    "tests": "the test suite",
    "fuzz": "the fuzz targets",
}

# Headers the build makes, and the folder each belongs to.
GENERATED = {"support/version.h": "support"}
# The desktop executables' window icons, made by tools/icons for hosts/sdl.
GENERATED_PREFIXES = {"icons/": "hosts/sdl"}

# Window systems: only the hosts (and the desktop host's own tests) see them:
# SDL, X11 and its extensions, Wayland's client library, Direct3D,
# Emscripten's browser calls.
WINDOW_SYSTEM = re.compile(r"#\s*include\s*<(SDL[^>]*|X11/[^>]*|wayland-[^>]*|d3d[^>]*|emscripten[^>]*)>")
WINDOW_SYSTEM_FOLDERS = ("hosts/", "tests/window/")

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE = re.compile(r"\.(h|cpp|in)$")
ROOT_EXPORT = re.compile(r"target_include_directories\([^)]*\$\{(PROJECT|CMAKE)_SOURCE_DIR\}\s*[)\s]")


def layer_of():
    return {folder: index for index, layer in enumerate(LAYERS) for folder in layer}


def folder_of(path, layers):
    best = None
    for folder in layers:
        if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def tracked_files(root):
    # What git tracks, where git is there to say (a worktree's .git is a
    # file naming the repository); else every file but the build's.
    if os.path.exists(os.path.join(root, ".git")):
        try:
            listed = subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True, check=True)
            return [line for line in listed.stdout.splitlines() if os.path.exists(os.path.join(root, line))]
        except (OSError, subprocess.CalledProcessError):
            pass
    files = []
    for directory, folders, names in os.walk(root):
        # Build folders hold sources of others (libraries built from Debian's
        # sources, npm's packages); git's own folder holds none of ours.
        folders[:] = [folder for folder in folders
                      if not folder.startswith("build") and folder not in (".git", "node_modules")]
        for name in names:
            files.append(os.path.relpath(os.path.join(directory, name), root))
    return sorted(files)


def resolve(include, including, files):
    """The folder an include lands in, or None when it names nothing known."""
    if include in files:
        return include
    beside = os.path.normpath(os.path.join(os.path.dirname(including), include))
    if beside in files:
        return beside
    if include in GENERATED:
        return GENERATED[include] + "/" + os.path.basename(include)
    for prefix, folder in GENERATED_PREFIXES.items():
        if include.startswith(prefix):
            return folder + "/" + include
    return None


def scan(root):
    """(problems, reaches): each problem a line; reaches[folder] = folders included."""
    layers = layer_of()
    files = set(tracked_files(root))
    problems = []
    reaches = {folder: set() for folder in layers}
    for path in sorted(files):
        full = os.path.join(root, path)
        if os.path.basename(path) == "CMakeLists.txt" or path.endswith(".cmake"):
            with open(full, encoding="utf-8") as stream:
                for number, line in enumerate(stream, 1):
                    if ROOT_EXPORT.search(line):
                        problems.append(f"{path}:{number}: exports the repository root as an include path")
            continue
        if not SOURCE.search(path):
            continue
        folder = folder_of(path, layers)
        if folder is None:
            continue
        with open(full, encoding="utf-8", errors="replace") as stream:
            text = stream.read()
        for match in WINDOW_SYSTEM.finditer(text):
            if not path.startswith(WINDOW_SYSTEM_FOLDERS):
                number = text.count("\n", 0, match.start()) + 1
                problems.append(f"{path}:{number}: includes <{match.group(1)}>: only the hosts see a window system")
        for match in INCLUDE.finditer(text):
            include = match.group(1)
            number = text.count("\n", 0, match.start()) + 1
            target = resolve(include, path, files)
            if target is None:
                problems.append(f'{path}:{number}: includes "{include}", which is no file of the tree')
                continue
            other = folder_of(target, layers)
            if other is None or other == folder:
                continue
            reaches[folder].add(other)
            if layers[other] >= layers[folder]:
                where = "its own layer" if layers[other] == layers[folder] else "a layer above"
                problems.append(f'{path}:{number}: {folder} includes "{include}" of {other}, {where}')
    return problems, reaches


def main(arguments):
    if not arguments or arguments[0] not in ("check", "print") or len(arguments) > 2:
        print("usage: tools/layers.py check|print [ROOT]", file=sys.stderr)
        return 2
    root = arguments[1] if len(arguments) == 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems, reaches = scan(root)
    if arguments[0] == "print":
        for index, layer in enumerate(LAYERS):
            print(f"layer {index}")
            for folder in layer:
                used = ", ".join(sorted(reaches[folder])) or "nothing of ours"
                print(f"  {folder:18} {JOBS.get(folder, '')}")
                print(f"  {'':18} uses {used}")
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"layers: {len(problems)} include(s) break the layers", file=sys.stderr)
        return 1
    if arguments[0] == "check":
        print(f"layers: every include keeps to its layer ({len(reaches)} folders)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
