#!/usr/bin/env python3
"""The pages follow the tree: every path of the tree a page names exists, and
the map of the folders on docs/layout.md is the layers tools/layers.py holds.

    check_docs.py SOURCE_DIR

The pages are README.md, FIDELITY.md and docs/*.md. A path is a code span
(`...`) whose first part is a top-level folder or file of the tree; a
placeholder word (PROGRAM, MODULE, NAME, N, *) stands for any name; a file
the build makes from NAME.in counts as there. A path in a top-level folder
the tree no longer has (platform/, web/) is reported with where its files
went. Paths into build folders, absolute paths and the home folder are not
the tree's and are left alone. The map is the table on docs/layout.md whose
rows begin with a layer's number: each folder of the layers must have one
row, at its layer, and each row a folder of the layers. Exit 1, naming each
page and path, when either does not hold.
"""

import glob
import os
import re
import sys

CODE_SPAN = re.compile(r"`([^`\n]+)`")
MAP_ROW = re.compile(r"^\|\s*(\d+)\s*\|\s*`([^`]+)`\s*\|", re.M)
# Top-level folders the tree once had, and where their files went.
RETIRED = {"platform": "pc/, coprocessor/, support/, replay/ or hosts/", "web": "hosts/web/"}
# The words that stand for a name in a path: tests/test_MODULE.cpp.
PLACEHOLDERS = {"PROGRAM", "MODULE", "NAME", "TARGET", "FOLDER", "DIR", "FILE", "N", "NNNN", "*"}


def pages(root):
    found = [name for name in ("README.md", "FIDELITY.md") if os.path.isfile(os.path.join(root, name))]
    found += sorted(os.path.join("docs", name) for name in os.listdir(os.path.join(root, "docs"))
                    if name.endswith(".md"))
    return found


def as_pattern(path):
    """The path with each placeholder word as a wildcard."""
    return "".join("*" if word in PLACEHOLDERS else glob.escape(word) for word in re.split(r"([_./-])", path))


def tree_paths(text, top_level):
    for span in CODE_SPAN.findall(text):
        for word in span.split():
            word = word.strip("\"'(),;:")
            first = word.split("/")[0]
            if "/" not in word or first not in top_level | set(RETIRED) or first.startswith("build"):
                continue
            yield word


def exists(root, path):
    pattern = os.path.join(root, as_pattern(path.rstrip("/")))
    return bool(glob.glob(pattern) or glob.glob(pattern + ".in"))


def check_paths(root):
    top_level = set(os.listdir(root))
    problems = []
    for page in pages(root):
        with open(os.path.join(root, page), encoding="utf-8") as stream:
            text = stream.read()
        for path in sorted(set(tree_paths(text, top_level))):
            first = path.split("/")[0]
            if first in RETIRED and first not in top_level:
                problems.append(f"{page} names {path}: {first}/ is gone, its files are in {RETIRED[first]}")
            elif not exists(root, path):
                problems.append(f"{page} names {path}, which the tree does not have")
    return problems


def check_map(root):
    sys.path.insert(0, os.path.join(root, "tools"))
    import layers
    wanted = {folder: index for index, layer in enumerate(layers.LAYERS) for folder in layer}
    with open(os.path.join(root, "docs", "layout.md"), encoding="utf-8") as stream:
        rows = [(int(number), folder.rstrip("/")) for number, folder in MAP_ROW.findall(stream.read())]
    problems = []
    shown = {}
    for number, folder in rows:
        if folder in shown:
            problems.append(f"docs/layout.md maps {folder} twice")
        shown[folder] = number
        if folder not in wanted:
            problems.append(f"docs/layout.md maps {folder}, which is no folder of tools/layers.py")
        elif wanted[folder] != number:
            problems.append(f"docs/layout.md puts {folder} in layer {number}, tools/layers.py in {wanted[folder]}")
    for folder in sorted(set(wanted) - set(shown)):
        problems.append(f"docs/layout.md does not map {folder} (layer {wanted[folder]} in tools/layers.py)")
    return problems


def main():
    root = os.path.abspath(sys.argv[1])
    problems = check_paths(root) + check_map(root)
    for problem in problems:
        print(f"check_docs: {problem}", file=sys.stderr)
    print(f"check_docs: {len(pages(root))} pages checked, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
