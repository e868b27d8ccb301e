#!/usr/bin/env bash
# The whole product on one machine, checked in the real window (see
# check.mjs): under Xvfb with a session bus of its own, holding the
# machine-wide lock of port 3001. Needs the local build (scripts/setup-and-run.sh
# or scripts/setup.sh --local). Screenshots go to SHOTS_DIR (build/local/check).
#   tests/local-run/check.sh [SHOTS_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
exec flock /tmp/pavix-port-3001.lock dbus-run-session -- \
  xvfb-run -a -s "-screen 0 1280x800x24" node tests/local-run/check.mjs "$@"
