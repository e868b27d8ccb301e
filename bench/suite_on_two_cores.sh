#!/usr/bin/env bash
# Runs the whole test suite three times in a row on two cores (taskset -c 0,1)
# while a CPU load runs on the same two cores, and prints for each run whether
# it passed and how long it took. A suite that is honest about time passes all
# three runs with no retry on a small, busy machine.
#
#   bench/suite_on_two_cores.sh [runs] [cores]     (defaults: 3 and 0,1)
#
# Each run is scripts/setup-and-test.sh (it builds what changed, then runs the
# native, type, unit and browser tests); its output goes to a log file per run.
# The load is one busy loop per pinned core, at the lowest priority.
# The Auth emulator of these runs listens on its own ports (auth 9399, hub
# 42700, logging 42701), so the runs can go on beside another suite; the
# real app's port 3001 is shared through its lock file as always.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
cores=${2:-0,1}
logs=$(mktemp -d "${TMPDIR:-/tmp}/pavix-suite-XXXXXX")
sed -e 's/"port": 9199/"port": 9399/' -e 's/"port": 42500/"port": 42700/' \
  -e 's/"port": 42501/"port": 42701/' web/firebase.json >"$logs/firebase.json"
export PAVIX_FIREBASE_CONFIG="$logs/firebase.json"

load_pids=()
stop_load() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null; done
  load_pids=()
}
trap stop_load EXIT

IFS=',' read -r -a core_list <<<"$cores"
for core in "${core_list[@]}"; do
  taskset -c "$core" nice -n 19 sh -c 'while :; do :; done' &
  load_pids+=($!)
done

echo "suite on cores $cores with a busy loop on each, $runs runs; logs in $logs"
failed=0
for ((run = 1; run <= runs; run++)); do
  log="$logs/run-$run.log"
  started=$(date +%s)
  if taskset -c "$cores" bash scripts/setup-and-test.sh >"$log" 2>&1; then
    result=pass
  else
    result=FAIL
    failed=$((failed + 1))
  fi
  elapsed=$(($(date +%s) - started))
  printf 'run %d: %s in %dm%02ds (%s)\n' "$run" "$result" $((elapsed / 60)) $((elapsed % 60)) "$log"
  if [[ $result == FAIL ]]; then
    grep -E '^not ok|FAILED|✗|×|Failed Tests|\(Failed\)' "$log" | head -20 | sed 's/^/    /'
  fi
done
stop_load
echo "$((runs - failed)) of $runs runs passed"
exit $((failed > 0))
