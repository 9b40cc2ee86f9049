# steps.sh - CI's steps run one after another, whatever becomes of each, and
# a table of them all at the end. Sourced by .ci/run, never run.
#
#   source .ci/steps.sh
#   step NAME COMMAND [ARG...]   runs COMMAND as the step NAME, its output (standard error
#                                with it) passed on as it comes; its result and time kept
#   steps_summary                the table: each step with its result, its time and the
#                                summary line of each CTest run in it, the tests a failed
#                                one names below; status 1 when any step failed
#
# A failing step never stops the others, so the log shows the state of every
# one. DEMOS_CI_FAIL="NAME..." plants failures: the steps named fail at once
# without running (the way to see what a failure does to a run); a name that
# is no step's fails the summary.

steps_names=()
steps_results=()
steps_seconds=()
steps_notes=()  # a step's CTest summaries, then its failed tests, a line each
steps_log=$(mktemp)
trap 'rm -f "$steps_log"' EXIT

step() {  # step NAME COMMAND [ARG...]
  local name=$1
  shift
  local start=$SECONDS status=0 result=passed
  echo "ci: step $name: $* (at $start s)" >&2
  if [[ " ${DEMOS_CI_FAIL:-} " == *" $name "* ]]; then
    echo "ci: step $name: failed as planted (DEMOS_CI_FAIL)" >&2
    result="FAILED (planted)"
    : >"$steps_log"
  else
    # In a list, so that a failure ends neither this shell (set -e) nor the run.
    { "$@" </dev/null 2>&1 | tee "$steps_log"; status=${PIPESTATUS[0]}; } || true
    [ "$status" -eq 0 ] || result="FAILED (exit $status)"
  fi
  # What CTest says in closing: "100% tests passed, 0 tests failed out of 812"
  # and, when some failed, the list under "The following tests FAILED:".
  local notes
  notes=$(awk '/^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+/ { print; listing = 0; next }
               /^The following tests FAILED:/ { listing = 1; next }
               listing && /^[ \t]+[0-9]+ - / { sub(/^[ \t]+/, ""); print "  " $0; next }
               { listing = 0 }' "$steps_log")
  steps_names+=("$name")
  steps_results+=("$result")
  steps_seconds+=($((SECONDS - start)))
  steps_notes+=("$notes")
  echo "ci: step $name: $result after $((SECONDS - start)) s" >&2
}

steps_summary() {
  local index failed=0 width=4 planted
  for index in "${!steps_names[@]}"; do
    [ ${#steps_names[index]} -gt $width ] && width=${#steps_names[index]}
  done
  for planted in ${DEMOS_CI_FAIL:-}; do
    if [[ " ${steps_names[*]} " != *" $planted "* ]]; then
      echo "ci: DEMOS_CI_FAIL names '$planted', which is no step" >&2
      failed=1
    fi
  done
  echo
  printf 'ci: %-*s  %-16s  %12s  %s\n' "$width" step result time tests
  for index in "${!steps_names[@]}"; do
    local seconds=${steps_seconds[index]} notes=${steps_notes[index]} first="" rest=""
    [[ ${steps_results[index]} == passed ]] || failed=1
    if [ -n "$notes" ]; then
      first=$(head -n 1 <<<"$notes")
      rest=$(tail -n +2 <<<"$notes")
    fi
    printf 'ci: %-*s  %-16s  %3d min %02d s  %s\n' "$width" "${steps_names[index]}" "${steps_results[index]}" \
      $((seconds / 60)) $((seconds % 60)) "$first" | sed 's/ *$//'
    if [ -n "$rest" ]; then
      while IFS= read -r line; do
        printf 'ci: %-*s  %-16s  %12s  %s\n' "$width" "" "" "" "$line"
      done <<<"$rest"
    fi
  done
  printf 'ci: %-*s  %-16s  %3d min %02d s\n' "$width" all "$([ $failed -eq 0 ] && echo passed || echo FAILED)" \
    $((SECONDS / 60)) $((SECONDS % 60))
  return $failed
}
