#!/bin/sh
# Builds the updater-parsers fuzzer and runs it for a bounded time (run.sh
# with the target updater_parsers).
#   native/fuzz/run_updater.sh [seconds]      default 60
exec "$(dirname "$0")/run.sh" "${1:-60}" updater_parsers
