#!/usr/bin/env python3
"""The layer check on the tree as it is, and on copies of it with a fault
planted: an include up a layer, one across a layer, a window system's header
below the hosts, a CMake file exporting the repository root. Each planted
copy must fail, naming the file and line planted; the untouched copy passes.

    tests/layers/test_layers.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

PLANTS = [
    # (file, line added at its top, what the report must say)
    ("mode13/graphics.cpp", '#include "solids/solids.h"\n', 'mode13/graphics.cpp:1: mode13 includes "solids/solids.h" of solids, a layer above'),
    ("math3d/math3d.cpp", '#include "mode13/mode13.h"\n', 'math3d/math3d.cpp:1: math3d includes "mode13/mode13.h" of mode13, its own layer'),
    ("flat_demo/pyramid.cpp", '#include "distance_demo/distance_demo.h"\n', "flat_demo includes \"distance_demo/distance_demo.h\" of distance_demo, its own layer"),
    ("pc/adapter.cpp", "#include <SDL.h>\n", "pc/adapter.cpp:1: includes <SDL.h>: only the hosts see a window system"),
    ("support/frame_choice.cpp", "#include <wayland-client.h>\n",
     "support/frame_choice.cpp:1: includes <wayland-client.h>: only the hosts see a window system"),
    ("support/png_file.cpp", "#include <X11/extensions/Xpresent.h>\n",
     "support/png_file.cpp:1: includes <X11/extensions/Xpresent.h>: only the hosts see a window system"),
    ("tools/capture/capture.cpp", "#include <d3d9.h>\n",
     "tools/capture/capture.cpp:1: includes <d3d9.h>: only the hosts see a window system"),
    ("coprocessor/extended.cpp", '#include "pc/pc.h"\n', 'coprocessor includes "pc/pc.h" of pc, a layer above'),
    ("solids/CMakeLists.txt", "target_include_directories(solids PUBLIC ${PROJECT_SOURCE_DIR})\n", "solids/CMakeLists.txt:1: exports the repository root as an include path"),
    ("solids/solids.cpp", '#include "solids/no_such.h"\n', 'solids/solids.cpp:1: includes "solids/no_such.h", which is no file of the tree'),
]


def check(checker, root):
    return subprocess.run([sys.executable, checker, "check", root], capture_output=True, text=True)


def copy_tree(source, target, layers):
    for path in layers.tracked_files(source):
        if path.startswith("build"):
            continue
        origin = os.path.join(source, path)
        if not os.path.isfile(origin):
            continue
        os.makedirs(os.path.join(target, os.path.dirname(path)), exist_ok=True)
        shutil.copyfile(origin, os.path.join(target, path))


def main():
    source = os.path.abspath(sys.argv[1])
    checker = os.path.join(source, "tools", "layers.py")
    sys.path.insert(0, os.path.dirname(checker))
    import layers  # the checker's own way of listing the tree
    failures = []
    result = check(checker, source)
    if result.returncode != 0:
        failures.append("the tree itself breaks its layers:\n" + result.stderr)
    with tempfile.TemporaryDirectory() as scratch:
        pristine = os.path.join(scratch, "pristine")
        copy_tree(source, pristine, layers)
        result = check(checker, pristine)
        if result.returncode != 0:
            failures.append("an untouched copy fails:\n" + result.stderr)
        for index, (path, line, expected) in enumerate(PLANTS):
            planted = os.path.join(scratch, f"planted-{index}")
            shutil.copytree(pristine, planted)
            target = os.path.join(planted, path)
            with open(target, encoding="utf-8") as stream:
                text = stream.read()
            with open(target, "w", encoding="utf-8") as stream:
                stream.write(line + text)
            result = check(checker, planted)
            if result.returncode != 1 or expected not in result.stderr:
                failures.append(f"planted {line.strip()!r} in {path}: exit {result.returncode}, "
                                f"expected a report with {expected!r}, got:\n{result.stderr}")
            shutil.rmtree(planted)
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"layers: the tree and {len(PLANTS)} planted faults checked, {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
