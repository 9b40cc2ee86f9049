#!/usr/bin/env python3
"""The layout `cmake --install` makes, checked as a desktop and Debian would.

    check_install.py BUILD_DIR VERSION [--sanitized]

Installs the build, stripped as the package has it, into a temporary /usr and
checks: exactly the expected files, with the usual permissions; executables
that find nothing of the build or source tree (no run path, no path of either
in their bytes; a --sanitized build names its source files for the
sanitizers' reports, so there the plain build's run checks the bytes) and
report VERSION; menu entries and metainfo valid by desktop-file-validate and
appstreamcli, naming installed programs and icons; icons of every hicolor
size at that size; manual pages compressed without a name or time stamp,
free of formatter warnings, carrying VERSION and every option the program's
--help lists; the copyright file with the licence's text; the README and
every page under docs/ installed, each link of theirs leading to an installed
file (and heading).
"""
import gzip
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

PROGRAMS = ["distance_demo", "flat_demo"]
TOOLS = ["demos3d-capture"]
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
APP_ID = "example.c_seed_4fbacbd5.demos3d"
DOC = "share/doc/demos3d"
MAN_PAGES = {"distance_demo": "share/man/man6/distance_demo.6.gz",
             "flat_demo": "share/man/man6/flat_demo.6.gz",
             "demos3d-capture": "share/man/man1/demos3d-capture.1.gz"}
# The sections every page has, and those of the desktop programs only.
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "SEE ALSO"]
PROGRAM_MAN_SECTIONS = ["KEYS", "ENVIRONMENT"]


def doc_files(source_dir):
    """The documents, as the source tree has them: the README, the pages it
    links at the top, and docs/ with its pages and pictures."""
    docs = sorted(f"docs/{name}" for name in os.listdir(os.path.join(source_dir, "docs"))
                  if name.endswith((".md", ".gif", ".png")))
    return ["README.md", "FIDELITY.md"] + docs


def expected_files(source_dir):
    files = {f"bin/{name}": 0o755 for name in PROGRAMS + TOOLS}
    for program in PROGRAMS:
        files[f"share/applications/{program}.desktop"] = 0o644
        for size in ICON_SIZES:
            files[f"share/icons/hicolor/{size}x{size}/apps/{program}.png"] = 0o644
    files[f"share/metainfo/{APP_ID}.metainfo.xml"] = 0o644
    for page in MAN_PAGES.values():
        files[page] = 0o644
    for doc in ["copyright", "changelog.gz"] + [f"screenshots/{p}.png" for p in PROGRAMS] + doc_files(source_dir):
        files[f"{DOC}/{doc}"] = 0o644
    return files


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=60, **options)


def require_tools():
    missing = [tool for tool in ["desktop-file-validate", "appstreamcli", "man", "readelf"] if not shutil.which(tool)]
    if missing:
        sys.exit(f"check_install: missing {', '.join(missing)}: install desktop-file-utils, appstream, man-db "
                 "and binutils (./dev test installs them)")


def check_layout(usr, source_dir):
    found = {}
    for directory, subdirectories, names in os.walk(usr):
        for name in subdirectories:
            mode = stat.S_IMODE(os.stat(os.path.join(directory, name)).st_mode)
            check(mode == 0o755, f"directory {os.path.join(directory, name)} has mode {mode:o}, not 755")
        for name in names:
            path = os.path.join(directory, name)
            found[os.path.relpath(path, usr)] = stat.S_IMODE(os.lstat(path).st_mode)
    expected = expected_files(source_dir)
    for path in sorted(set(expected) - set(found)):
        check(False, f"not installed: {path}")
    for path in sorted(set(found) - set(expected)):
        check(False, f"installed but not expected: {path}")
    for path in sorted(set(found) & set(expected)):
        check(found[path] == expected[path], f"{path} has mode {found[path]:o}, not {expected[path]:o}")


def check_executables(usr, build_dir, source_dir, version, sanitized):
    trees = [] if sanitized else [os.fsencode(os.path.realpath(path)) for path in (build_dir, source_dir)]
    for name in PROGRAMS + TOOLS:
        path = os.path.join(usr, "bin", name)
        dynamic = run(["readelf", "-d", path]).stdout
        check("RPATH" not in dynamic and "RUNPATH" not in dynamic, f"{name} has a run path: {dynamic}")
        with open(path, "rb") as file:
            content = file.read()
        for tree in trees:
            check(tree not in content, f"{name} holds the path {tree.decode()}")
        # From a folder of its own, as a user starts it.
        result = run([path, "--version"], cwd="/")
        check(result.returncode == 0 and version in result.stdout.split(),
              f"{name} --version gave {result.returncode}, {result.stdout!r}, not {version}")


def desktop_entry(path):
    with open(path, encoding="utf-8") as file:
        return dict(line.rstrip("\n").split("=", 1) for line in file if "=" in line)


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def check_desktop(usr):
    for program in PROGRAMS:
        path = os.path.join(usr, "share/applications", f"{program}.desktop")
        result = run(["desktop-file-validate", path])
        check(result.returncode == 0 and not result.stdout.strip(),
              f"desktop-file-validate {program}.desktop: {result.stdout}{result.stderr}")
        entry = desktop_entry(path)
        check(entry.get("Exec", "").split()[:1] == [program], f"{program}.desktop runs {entry.get('Exec')}")
        check(entry.get("Icon") == program, f"{program}.desktop shows the icon {entry.get('Icon')}")
        for size in ICON_SIZES:
            icon = os.path.join(usr, f"share/icons/hicolor/{size}x{size}/apps/{program}.png")
            if os.path.exists(icon):
                check(png_size(icon) == (size, size), f"{icon} is {png_size(icon)}, not {size} x {size}")
    result = run(["appstreamcli", "validate-tree", "--no-net", os.path.dirname(usr)])
    check(result.returncode == 0, f"appstreamcli validate-tree: {result.stdout}{result.stderr}")


def gzip_header_is_bare(path):
    with open(path, "rb") as file:
        header = file.read(10)
    flags, mtime = header[3], struct.unpack("<I", header[4:8])[0]
    return header[:2] == b"\x1f\x8b" and flags & 0x08 == 0 and mtime == 0  # no FNAME, no MTIME


def check_manual_pages(usr, version):
    for name, page in MAN_PAGES.items():
        path = os.path.join(usr, page)
        if not check(os.path.exists(path), f"no manual page {page}"):
            continue
        check(gzip_header_is_bare(path), f"{page} is compressed with a file name or time stamp")
        environment = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
        result = run(["man", "--warnings", "-E", "UTF-8", "-l", path], env=environment)
        check(result.returncode == 0 and not result.stderr, f"man {page}: {result.returncode} {result.stderr}")
        text = re.sub(r".\x08", "", result.stdout)
        headings = set(re.findall(r"^([A-Z][A-Z ]+)$", text, re.MULTILINE))
        wanted = MAN_SECTIONS + (PROGRAM_MAN_SECTIONS if name in PROGRAMS else [])
        check(set(wanted) <= headings, f"{page} lacks the sections {sorted(set(wanted) - headings)}")
        check(f"demos3d {version}" in text, f"{page} does not carry the version {version}")
        usage = run([os.path.join(usr, "bin", name), "--help"], cwd="/")
        options = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", usage.stdout))
        check(usage.returncode == 0 and options, f"{name} --help gave {usage.returncode}, {usage.stdout!r}")
        for option in sorted(options):
            check(option in text, f"{page} does not describe {option}, which {name} --help lists")


def check_documents(usr, source_dir, version):
    with open(os.path.join(usr, DOC, "copyright"), encoding="utf-8") as file:
        copyright = file.read()
    check(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
          "the copyright file is not in Debian's machine-readable format")
    with open(os.path.join(source_dir, "LICENSE"), encoding="utf-8") as file:
        licence = file.read()
    body = licence[licence.index("Permission"):].strip().split("\n")
    indented = "\n".join(" " + line if line else " ." for line in body)
    check("License: MIT\n" + indented + "\n" in copyright, "the copyright file lacks the text of LICENSE")
    with gzip.open(os.path.join(usr, DOC, "changelog.gz"), "rt", encoding="utf-8") as file:
        first = file.readline()
    check(first.startswith(f"demos3d ({version}) "), f"the changelog starts {first!r}")
    with open(os.path.join(usr, f"share/metainfo/{APP_ID}.metainfo.xml"), encoding="utf-8") as file:
        metainfo = file.read()
    check(f'<release version="{version}"' in metainfo, f"the metainfo does not release {version}")


LINK = re.compile(r"\]\(([^)\s]+)\)")


def heading_anchors(text):
    """The anchors a Markdown page's headings get: lower case, punctuation
    dropped, spaces as hyphens."""
    anchors = set()
    for heading in re.findall(r"^#+\s+(.+?)\s*$", text, re.MULTILINE):
        anchors.add(re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-"))
    return anchors


def check_links(usr):
    doc = os.path.join(usr, DOC)
    for directory, _, names in os.walk(doc):
        for name in sorted(names):
            if not name.endswith(".md"):
                continue
            page = os.path.join(directory, name)
            with open(page, encoding="utf-8") as file:
                text = file.read()
            shown = os.path.relpath(page, doc)
            for target in LINK.findall(text):
                if re.match(r"[a-z]+:", target):
                    continue  # a web address
                path, _, anchor = target.partition("#")
                linked = os.path.normpath(os.path.join(directory, path)) if path else page
                if not check(os.path.isfile(linked) and linked.startswith(doc + os.sep),
                             f"{shown} links {target}, which is not installed beside it"):
                    continue
                if anchor and linked.endswith(".md"):
                    with open(linked, encoding="utf-8") as file:
                        check(anchor in heading_anchors(file.read()),
                              f"{shown} links {target}, a heading its page does not have")


def main():
    build_dir, version = sys.argv[1], sys.argv[2]
    sanitized = sys.argv[3:] == ["--sanitized"]
    if sanitized:
        print("check_install: sanitized build: the executables' bytes are checked for tree paths by the plain build")
    source_dir = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    require_tools()
    with tempfile.TemporaryDirectory() as scratch:
        usr = os.path.join(scratch, "usr")
        result = run(["cmake", "--install", build_dir, "--prefix", usr, "--strip"])
        if result.returncode != 0:
            sys.exit(f"check_install: cmake --install failed: {result.stdout}{result.stderr}")
        check_layout(usr, source_dir)
        check_executables(usr, build_dir, source_dir, version, sanitized)
        check_desktop(usr)
        check_manual_pages(usr, version)
        check_documents(usr, source_dir, version)
        check_links(usr)
    for failure in failures:
        print(f"check_install: {failure}", file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
