#!/usr/bin/env python3
"""compare_capture.py - the Windows capture tool under Wine writes the native tool's very bytes.

    compare_capture.py WINDOWS_CAPTURE NATIVE_CAPTURE

WINDOWS_CAPTURE runs capture.exe under Wine (the build's wine/capture),
NATIVE_CAPTURE is a native build's. Both run the same runs: the README's GIFs
of both programs (360 frames each, with and without keys), frames as PNGs
around keys that change the picture, a replayed key script, and the
instruction screens as text. Every file either writes must be there, byte for
byte the same, from the other; both must end with the same exit code. Exit 0
when all are, 1 otherwise.
"""
import filecmp
import os
import subprocess
import sys
import tempfile

RUNS = [
    ("distance_demo", ["--keys", "10:SPACE 20:q", "--frames", "0-359", "--gif", "{out}/distance_demo.gif"]),
    ("flat_demo", ["--frames", "0-359", "--gif", "{out}/flat_demo.gif"]),
    ("distance_demo", ["--keys", "3:SPACE,4:q 4:ENTER 30:a,30:a,30:a 60:ext:72", "--frames", "0-89", "--png",
                       "{out}/distance_frames"]),
    ("flat_demo", ["--keys", "3:SPACE 10:ext:75,10:ext:75 40:ext:80", "--frames", "0-89", "--png", "{out}/flat_frames"]),
    ("distance_demo", ["--keys-file", "{script}", "--gif", "{out}/replayed.gif"]),
    ("distance_demo", ["--text", "{out}/distance_demo.txt"]),
    ("flat_demo", ["--text", "{out}/flat_demo.txt"]),
]

# A run as a desktop program's --record writes it, ending with ESC.
SCRIPT = "demos-key-script 1 distance_demo\nstart:x\n0:q\n2:SPACE\n2:SPACE\n5:ext:81\n40:ESC\nend:41\n"
TIMEOUT = 300


def run(capture, program, arguments, out, script):
    words = [word.format(out=out, script=script) for word in arguments]
    try:
        done = subprocess.run([capture, program, *words], capture_output=True, text=True, timeout=TIMEOUT,
                              stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        raise SystemExit("FAILED: %s %s did not end within %d s" % (capture, " ".join(words), TIMEOUT))
    return done.returncode, done.stderr


def files(folder):
    found = []
    for root, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, name), folder) for name in names]
    return sorted(found)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    windows, native = sys.argv[1:]
    if not os.path.exists(native):
        print("FAILED: no native capture tool at %s (a native build makes it: ./dev build)" % native)
        return 1
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "run.keys")
        with open(script, "w") as file:
            file.write(SCRIPT)
        outputs = {}
        for side, capture in (("windows", windows), ("native", native)):
            out = os.path.join(folder, side)
            os.makedirs(out)
            outputs[side] = [run(capture, program, arguments, out, script) for program, arguments in RUNS]
        for n, ((program, arguments), ours, theirs) in enumerate(zip(RUNS, outputs["windows"], outputs["native"])):
            if theirs[0] != 0:
                print("FAILED: the native capture %s %s: exit code %d: %s" % (program, " ".join(arguments), *theirs))
                failed += 1
            if ours != theirs:
                print("FAILED: capture %s %s: under Wine %s, native %s" % (program, " ".join(arguments), ours, theirs))
                failed += 1
        names = files(os.path.join(folder, "windows"))
        native_names = files(os.path.join(folder, "native"))
        if names != native_names:
            print("FAILED: the files differ: under Wine only %s, natively only %s" % (
                sorted(set(names) - set(native_names)), sorted(set(native_names) - set(names))))
            failed += 1
        same = [name for name in names if name in native_names and filecmp.cmp(
            os.path.join(folder, "windows", name), os.path.join(folder, "native", name), shallow=False)]
        for name in sorted(set(names) & set(native_names) - set(same)):
            print("FAILED: %s differs" % name)
            failed += 1
        kinds = {os.path.splitext(name)[1] for name in same}
        print("%s: %d files byte for byte the same (%s), %d runs with the same exit code" % (
            "ok" if failed == 0 else "FAILED", len(same), ", ".join(sorted(kinds)), len(RUNS)))
        if failed == 0 and not {".gif", ".png", ".txt"} <= kinds:
            print("FAILED: the runs wrote no GIF, PNG or text to compare")
            failed += 1
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
