#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and runs every test:
# native unit and integration tests (sanitizer build, the real window under
# Xvfb), web unit tests, and browser tests in headless Chromium. Prints the
# wall time of each phase at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

PAVIX_PHASE_TIMES=$(mktemp)
export PAVIX_PHASE_TIMES
phase_logs=$(mktemp -d)
trap 'rm -rf "$PAVIX_PHASE_TIMES" "$phase_logs"' EXIT
run_started=$SECONDS
setup_status=0
scripts/setup.sh --test || setup_status=$?

export PAVIX_SERVE="$PWD/build/native-test/pavix-serve"
export PAVIX_APP="$PWD/build/native-test/pavix-music"
# The window tests need no accessibility bus; GTK's bridge to it keeps memory
# the leak checker would report at exit.
export NO_AT_BRIDGE=1
status=0
failed=()

# Runs one phase: "phase NAME COMMAND...", noting its wall time and failure.
# Its output also goes to a log, from which the end of the run repeats the
# lines that name what failed: a long run's failure then shows in its last
# lines.
phase() {
  local name=$1 started=$SECONDS code
  shift
  echo "== $name"
  set +o pipefail
  "$@" 2>&1 | tee "$phase_logs/$name.log"
  code=${PIPESTATUS[0]}
  set -o pipefail
  if ((code != 0)); then
    status=1
    failed+=("$name")
  fi
  echo "$name $((SECONDS - started))" >>"$PAVIX_PHASE_TIMES"
}

# The lines of a failed phase's log that name a failed test: ctest's list,
# node's "not ok", vitest's "FAIL", the browser runner's verdicts.
failure_lines() {
  grep -aE '^\s*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Not Run)|^\s*not ok |^ *FAIL |^  (FAILED|TIMED OUT|NOT RUN) ' "$1" |
    grep -avE '# (SKIP|TODO)' | tail -n 15 || true
}

if ((setup_status == 0)); then
  # One more job than cores: a window test counts as two of them (see
  # native/tests/CMakeLists.txt), and a short test runs beside it.
  phase "native tests" ctest --test-dir build/native-test --output-on-failure -j"$(($(nproc) + 1))"
  phase "type check" bash -c 'cd web && npx tsc --noEmit'
  phase "unit tests" bash -c 'cd web && npx vitest run'
  phase "local services" node --test --test-concurrency=1 tests/local-run/services.test.mjs
  phase "browser tests" bash -c 'cd web && npm run --silent e2e'
else
  status=$setup_status
  failed+=("set-up and builds")
fi

echo "== wall time of each phase (s)"
while read -r line; do
  printf '  %-16s %6s\n' "${line% *}" "${line##* }"
done <"$PAVIX_PHASE_TIMES"
printf '  %-16s %6s\n' total $((SECONDS - run_started))
for name in "${failed[@]}"; do
  [[ -f "$phase_logs/$name.log" ]] || continue
  echo "== what failed in $name"
  failure_lines "$phase_logs/$name.log"
done
((${#failed[@]} == 0)) || echo "FAILED: ${failed[*]}"
exit $status
