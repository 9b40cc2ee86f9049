#!/usr/bin/env python3
"""CI's step runner (.ci/steps.sh) on runs of made-up steps: every step runs
whatever became of the ones before, a planted failure (DEMOS_CI_FAIL) stops
its step from running and fails the run, and the table at the end names
each step with its result, its time and what its CTest runs said.

    tests/tooling/test_ci_steps.py SOURCE_DIR
"""

import os
import re
import subprocess
import sys
import tempfile

# Made-up steps: (name, shell command). Each leaves a file NAME.ran behind
# when it runs, so the test sees which ran.
CTEST_FAILED = r"""printf '%s\n' 'Test project /x' '50% tests passed, 1 tests failed out of 2' '' \
  'The following tests FAILED:' '	  2 - window.keys (Failed)' '	 17 - web.touch (Timeout)' \
  'Errors while running CTest'; exit 8"""
STEPS = [
    ("first", "echo 'out of first'; echo 'error of first' >&2"),
    ("broken", CTEST_FAILED),
    ("after-broken", "echo 'after broken'"),
    ("planted", "echo 'planted ran'"),
    ("two-suites", "echo '100% tests passed, 0 tests failed out of 12'; echo '100% tests passed, 0 tests failed out of 3'"),
    ("last", "echo '100% tests passed, 0 tests failed out of 812'"),
]

# (what is tried, DEMOS_CI_FAIL, the steps' results expected, the run's exit code)
CASES = [
    ("a failing step among passing ones", "",
     {"first": "passed", "broken": "FAILED (exit 8)", "after-broken": "passed", "planted": "passed",
      "two-suites": "passed", "last": "passed"}, 1),
    ("a planted failure besides", "planted",
     {"first": "passed", "broken": "FAILED (exit 8)", "after-broken": "passed", "planted": "FAILED (planted)",
      "two-suites": "passed", "last": "passed"}, 1),
    ("two planted failures, the first and the last", "first last",
     {"first": "FAILED (planted)", "broken": "FAILED (exit 8)", "after-broken": "passed", "planted": "passed",
      "two-suites": "passed", "last": "FAILED (planted)"}, 1),
]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def script(source, steps):
    lines = ["set -euo pipefail", f"source {source}/.ci/steps.sh"]
    for name, command in steps:
        lines.append(f"step {name} bash -c {quote('(' + command + '); status=$?; touch ' + name + '.ran; exit $status')}")
    lines.append("steps_summary")
    return "\n".join(lines) + "\n"


def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def run(source, steps, planted, folder):
    path = os.path.join(folder, "run.sh")
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(script(source, steps))
    for name, _ in steps:
        if os.path.exists(os.path.join(folder, name + ".ran")):
            os.remove(os.path.join(folder, name + ".ran"))
    environment = dict(os.environ, DEMOS_CI_FAIL=planted)
    return subprocess.run(["bash", path], cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)


def table_rows(output):
    """The table's rows: name -> (result, the rest of the line), and the lines in order."""
    lines = output.splitlines()
    starts = [i for i, line in enumerate(lines) if re.match(r"ci: step +result +time +tests$", line)]
    if not starts:
        return {}, ["(no table)"]
    start = starts[-1]
    rows = {}
    for line in lines[start + 1:]:
        match = re.match(r"ci: (\S+) +(passed|FAILED(?: \([^)]*\))?) +(\d+ min \d\d s)(?:  (.*))?$", line)
        if match:
            rows[match.group(1)] = (match.group(2), match.group(4) or "")
    return rows, lines[start:]


def check_case(source, folder, title, planted, expected, code):
    result = run(source, STEPS, planted, folder)
    check(result.returncode == code, f"{title}: exit {result.returncode}, expected {code}\n{result.stderr}")
    for name, outcome in expected.items():
        ran = os.path.exists(os.path.join(folder, name + ".ran"))
        check(ran == (outcome != "FAILED (planted)"),
              f"{title}: step {name} {'ran' if ran else 'did not run'}, expected it {outcome}")
    rows, table = table_rows(result.stdout)
    check(list(rows) == [name for name, _ in STEPS] + ["all"],
          f"{title}: the table's rows are {list(rows)}:\n" + "\n".join(table))
    for name, outcome in expected.items():
        check(rows.get(name, ("missing",))[0] == outcome,
              f"{title}: step {name} is {rows.get(name, ('missing',))[0]!r} in the table, expected {outcome!r}")
    check(rows.get("all", ("missing",))[0] == ("passed" if code == 0 else "FAILED"),
          f"{title}: the run's row says {rows.get('all')}")
    # The steps' own words, standard error with them, in the order written.
    if expected["first"] == "passed":
        check(result.stdout.find("out of first") < result.stdout.find("error of first") < result.stdout.find(
            "after broken"), f"{title}: the steps' output in order:\n{result.stdout}")
    if expected["planted"] == "passed":
        check("planted ran" in result.stdout, f"{title}: the planted step's output")
    # CTest's closing words in the rows, the failed tests under their step's.
    if not check(len(rows) == len(STEPS) + 1, f"{title}: no whole table in:\n{result.stdout}"):
        return
    if expected["broken"].startswith("FAILED (exit"):
        broken = table.index(next(line for line in table if line.startswith("ci: broken ")))
        check(table[broken].endswith("50% tests passed, 1 tests failed out of 2")
              and table[broken + 1].strip().endswith("2 - window.keys (Failed)")
              and table[broken + 2].strip().endswith("17 - web.touch (Timeout)"),
              f"{title}: the failing step's tests in the table:\n" + "\n".join(table))
    check(rows["two-suites"][1] == "100% tests passed, 0 tests failed out of 12", f"{title}: {rows['two-suites']}")
    two = table.index(next(line for line in table if line.startswith("ci: two-suites ")))
    check(table[two + 1].endswith("100% tests passed, 0 tests failed out of 3"), f"{title}: the second suite's line")
    if expected["last"] == "passed":
        check(rows["last"][1] == "100% tests passed, 0 tests failed out of 812", f"{title}: the last step's summary")
    check(table[-1].startswith("ci: all "), f"{title}: the table closes the output:\n{result.stdout[-400:]}")


def main():
    source = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        for title, planted, expected, code in CASES:
            check_case(source, folder, title, planted, expected, code)

        # Every step passing: exit 0, every step ran.
        passing = [(name, command) for name, command in STEPS if name != "broken"]
        result = run(source, passing, "", folder)
        check(result.returncode == 0, f"all passing: exit {result.returncode}\n{result.stdout}\n{result.stderr}")
        rows, _ = table_rows(result.stdout)
        check(all(rows.get(name, ("",))[0] == "passed" for name, _ in passing) and rows.get("all", ("",))[0] == "passed",
              f"all passing: the table {rows}")

        # A planted name that is no step's is a mistake of the run, not a pass.
        result = run(source, passing, "no-such-step", folder)
        check(result.returncode == 1 and "DEMOS_CI_FAIL names 'no-such-step', which is no step" in result.stderr,
              f"a planted name of no step: exit {result.returncode}, {result.stderr!r}")

        # A step's time is measured: one that waits two seconds shows them.
        result = run(source, [("waits", "sleep 2")], "", folder)
        rows, _ = table_rows(result.stdout)
        times = re.findall(r"ci: waits +passed +0 min (\d\d) s", result.stdout)
        check(times and 2 <= int(times[0]) < 30, f"a step of two seconds: {result.stdout}")

        # The real CI script runs its steps through the runner, the README's test command last.
        with open(os.path.join(source, ".ci", "run"), encoding="utf-8") as stream:
            ci = stream.read()
        steps = re.findall(r"^step (\S+) (.*)$", ci, re.M)
        check(steps and steps[-1] == ("test", "./dev test"), f".ci/run's last step is {steps[-1:]}")
        check(ci.rstrip().splitlines()[-1] == "steps_summary", ".ci/run ends with the table of its steps")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"ci steps: {len(CASES) + 3} runs of made-up steps checked, {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
