#!/usr/bin/env python3
"""The scripts that build (tools/build_common.sh, ./dev) do what they are told:
a build folder configured with exactly the options of each call, CMake run
only when they changed, the Debian packages missing and only those
installed, DEMOS_JOBS taken or refused, the programs the build's, and
./dev's commands each listed in its usage.

    tests/tooling/test_build_tools.py SOURCE_DIR

The configure cases run build_common.sh in a copy of itself beside a small
CMake project that writes down what each configuring saw, so a call that
runs CMake, and with what, can be counted.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(probe NONE)
option(PROBE_FLAG "" OFF)
set(PROBE_WORD "word" CACHE STRING "")
if(PROBE_FAIL)
  message(FATAL_ERROR "probe: asked to fail")
endif()
file(APPEND ${CMAKE_BINARY_DIR}/configured.txt "FLAG=${PROBE_FLAG} WORD=${PROBE_WORD} CXXFLAGS=$ENV{CXXFLAGS}\\n")
"""

# (what is tried, the options, the environment's CXXFLAGS, what configuring
# writes down: None when CMake must not run, the expected status). In order:
# each case's folder is the one the cases before it left.
CONFIGURE_CASES = [
    ("a new folder", ["-DPROBE_FLAG=ON"], "", "FLAG=ON WORD=word CXXFLAGS=", 0),
    ("the same options again: CMake not run", ["-DPROBE_FLAG=ON"], "", None, 0),
    ("an option more", ["-DPROBE_FLAG=ON", "-DPROBE_WORD=other"], "", "FLAG=ON WORD=other CXXFLAGS=", 0),
    ("both dropped: back at their defaults", [], "", "FLAG=OFF WORD=word CXXFLAGS=", 0),
    ("nothing again", [], "", None, 0),
    ("flags from the environment changed", [], "-O1", "FLAG=OFF WORD=word CXXFLAGS=-O1", 0),
    ("the same flags", [], "-O1", None, 0),
    ("the order of the options is theirs", ["-DPROBE_WORD=a", "-DPROBE_WORD=b"], "-O1",
     "FLAG=OFF WORD=b CXXFLAGS=-O1", 0),
    ("configuring fails", ["-DPROBE_FAIL=ON"], "-O1", "", 1),
    ("the failed options again: tried again", ["-DPROBE_FAIL=ON"], "-O1", "", 1),
    ("good options after a failure", ["-DPROBE_WORD=c"], "-O1", "FLAG=OFF WORD=c CXXFLAGS=-O1", 0),
]

# (DEMOS_JOBS, None for unset; the jobs expected, None for a refusal)
JOBS_CASES = [(None, "cores"), ("", "cores"), ("1", "1"), ("8", "8"), ("12", "12"), ("0", None), ("-2", None),
              ("two", None), ("3x", None), ("1.5", None), ("08", None)]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def bash(common, line, environment=None, cwd=None):
    return subprocess.run(["bash", "-c", f"set -euo pipefail; source {common}; {line}"], cwd=cwd,
                          env=environment or dict(os.environ), stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=120)


def configure_cases(source, folder):
    project = os.path.join(folder, "project")
    os.makedirs(os.path.join(project, "tools"))
    shutil.copy(os.path.join(source, "tools", "build_common.sh"), os.path.join(project, "tools"))
    with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as stream:
        stream.write(PROJECT)
    common = os.path.join(project, "tools", "build_common.sh")
    build = os.path.join(folder, "build")
    written = os.path.join(build, "configured.txt")
    for title, options, flags, expected, status in CONFIGURE_CASES:
        before = open(written, encoding="utf-8").read().splitlines() if os.path.exists(written) else []
        environment = dict(os.environ, CXXFLAGS=flags)
        result = bash(common, "configure " + " ".join([build] + options), environment)
        after = open(written, encoding="utf-8").read().splitlines() if os.path.exists(written) else []
        new = after[len(before):]
        check(result.returncode == (0 if status == 0 else 1),
              f"configure, {title}: status {result.returncode}, expected {status}: {result.stderr}")
        if expected is None:
            check(new == [], f"configure, {title}: CMake ran ({new})")
        elif expected == "":
            check(new == [] and "probe: asked to fail" in result.stderr,
                  f"configure, {title}: CMake's error on standard error: {result.stderr!r}, wrote {new}")
        else:
            check(new == [expected], f"configure, {title}: CMake saw {new}, expected [{expected!r}]")

    # The cache gone (a folder cleaned by hand): configured again.
    os.remove(os.path.join(build, "CMakeCache.txt"))
    before = len(open(written, encoding="utf-8").read().splitlines())
    result = bash(common, f"configure {build} -DPROBE_WORD=c", dict(os.environ, CXXFLAGS="-O1"))
    check(result.returncode == 0 and len(open(written, encoding="utf-8").read().splitlines()) == before + 1,
          f"configure without a cache: {result.returncode} {result.stderr}")

    # A target the sources gained after the folder was configured is built
    # by name, as Make alone would refuse it.
    with open(os.path.join(project, "CMakeLists.txt"), "a", encoding="utf-8") as stream:
        stream.write('add_custom_target(added COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/added.done)\n')
    result = bash(common, f"build_targets {build} added", dict(os.environ, CXXFLAGS="-O1"))
    check(result.returncode == 0 and os.path.exists(os.path.join(build, "added.done")),
          f"build_targets: a target added since configuring: {result.returncode} {result.stderr[-300:]}")

    # Through a wrapper, as tools/web.sh configures through emcmake: the
    # wrapper runs, and a folder configured without it is configured again.
    wrapper = os.path.join(folder, "wrapper")
    with open(wrapper, "w", encoding="utf-8") as stream:
        stream.write('#!/bin/sh\necho "wrapped $*" >>"$(dirname "$0")/wrapped.txt"\nexec "$@"\n')
    os.chmod(wrapper, 0o755)
    for attempt in range(2):
        result = bash(common, f"configure_with {wrapper} {build} -DPROBE_WORD=c", dict(os.environ, CXXFLAGS="-O1"))
        check(result.returncode == 0, f"configure_with: {result.stderr}")
    wrapped = os.path.join(folder, "wrapped.txt")
    calls = open(wrapped, encoding="utf-8").read().splitlines() if os.path.exists(wrapped) else []
    check(len(calls) == 1 and calls[0].startswith("wrapped cmake --fresh -S ") and calls[0].endswith("-DPROBE_WORD=c"),
          f"configure_with: the wrapper called once, with cmake --fresh: {calls}")


def jobs_cases(source):
    common = os.path.join(source, "tools", "build_common.sh")
    cores = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
    for value, expected in JOBS_CASES:
        environment = dict(os.environ)
        environment.pop("DEMOS_JOBS", None)
        if value is not None:
            environment["DEMOS_JOBS"] = value
        result = bash(common, "jobs=$(parallel_jobs); echo \"$jobs\"", environment)
        if expected is None:
            check(result.returncode == 2 and result.stdout == "" and "DEMOS_JOBS must be a whole number" in result.stderr
                  and result.stderr.count("\n") == 1,
                  f"DEMOS_JOBS={value!r}: refused in one line with status 2, got {result.returncode} "
                  f"{result.stdout!r} {result.stderr!r}")
        else:
            want = cores if expected == "cores" else expected
            check(result.returncode == 0 and result.stdout.strip() == want,
                  f"DEMOS_JOBS={value!r}: {result.stdout.strip()!r}, expected {want}")


# A dpkg that knows alpha and beta installed, gamma removed (its settings
# kept) and nothing else, as dpkg-query answers: a line for each package it
# knows, and status 1 with a complaint when it knows some not at all.
FAKE_DPKG_QUERY = r"""#!/bin/sh
shift 2  # -W -f=...
status=0
for package in "$@"; do
  case "$package" in
    alpha | beta) echo "$package install ok installed" ;;
    gamma) echo "$package deinstall ok config-files" ;;
    *) echo "dpkg-query: no packages found matching $package" >&2; status=1 ;;
  esac
done
exit $status
"""
FAKE_APT_GET = '#!/bin/sh\necho "apt-get $*" >>"$(dirname "$0")/apt.txt"\n'
FAKE_SUDO = '#!/bin/sh\nexec "$@"\n'

# (packages asked for, the ones to be installed)
INSTALL_CASES = [([], []), (["alpha", "beta"], []), (["alpha", "gamma"], ["gamma"]),
                 (["delta", "alpha", "epsilon"], ["delta", "epsilon"]), (["gamma", "delta"], ["gamma", "delta"])]


def install_cases(source, folder):
    fakes = os.path.join(folder, "fakes")
    os.makedirs(fakes)
    for name, text in (("dpkg-query", FAKE_DPKG_QUERY), ("apt-get", FAKE_APT_GET), ("sudo", FAKE_SUDO)):
        with open(os.path.join(fakes, name), "w", encoding="utf-8") as stream:
            stream.write(text)
        os.chmod(os.path.join(fakes, name), 0o755)
    common = os.path.join(source, "tools", "build_common.sh")
    calls = os.path.join(fakes, "apt.txt")
    for packages, missing in INSTALL_CASES:
        if os.path.exists(calls):
            os.remove(calls)
        environment = dict(os.environ, PATH=fakes + os.pathsep + os.environ.get("PATH", ""))
        result = bash(common, "install_missing " + " ".join(packages) + "; echo done", environment)
        asked = open(calls, encoding="utf-8").read().splitlines() if os.path.exists(calls) else []
        wanted = ["apt-get update -qq", "apt-get install -y -qq --no-install-recommends " + " ".join(missing)] \
            if missing else []
        check(result.returncode == 0 and result.stdout == "done\n" and asked == wanted,
              f"install_missing {packages}: status {result.returncode}, asked apt {asked}, expected {wanted} "
              f"({result.stderr!r})")


def programs_case(source):
    """The scripts' programs are the build's list, however CMake would read it."""
    with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as stream:
        listed = re.search(r"\bset\(\s*DEMOS_PROGRAMS\s+([^)]*)\)", stream.read())
    cmake = listed.group(1).split() if listed else []
    result = bash(os.path.join(source, "tools", "build_common.sh"), 'echo "${programs[@]}"')
    check(cmake and result.stdout.split() == cmake,
          f"the scripts' programs {result.stdout.split()} are the build's {cmake}")
    return cmake


def dev_cases(source):
    dev = os.path.join(source, "dev")
    with open(dev, encoding="utf-8") as stream:
        text = stream.read()
    functions = sorted(name.replace("_", "-") for name in re.findall(r"^command_([a-z0-9_]+)\(\)", text, re.M))
    header = text.split("\nset -euo pipefail")[0]
    listed = sorted(re.findall(r"^#   \./dev ([a-z0-9-]+)", header, re.M))
    check(functions == listed, f"./dev's commands {functions} and the ones its header lists {listed}")
    environment = dict(os.environ, PATH=os.environ.get("PATH", ""))
    for arguments, complaint in (([], None), (["no-such-command"], "dev: no command 'no-such-command'"),
                                 (["run", "no_such_program"],
                                  "dev: no program 'no_such_program' (%s)" % " ".join(programs_case(source)))):
        result = subprocess.run([dev, *arguments], env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=60)
        usage = re.findall(r"^  \./dev ([a-z0-9-]+)", result.stderr, re.M)
        check(result.returncode == 2 and result.stdout == "", f"./dev {' '.join(arguments)}: exit {result.returncode}")
        if complaint is None or arguments[0] != "run":
            check(sorted(usage) == listed, f"./dev {' '.join(arguments)}: the usage lists {usage}")
        if complaint is not None:
            check(result.stderr.startswith(complaint), f"./dev {' '.join(arguments)}: {result.stderr!r}")


def main():
    source = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        configure_cases(source, folder)
        install_cases(source, folder)
    jobs_cases(source)
    dev_cases(source)
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"build tools: {len(CONFIGURE_CASES) + 2} configure cases, {len(INSTALL_CASES)} installs, "
          f"{len(JOBS_CASES)} DEMOS_JOBS values and ./dev's commands checked, {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
