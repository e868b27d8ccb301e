#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and starts Pavix Music.
#
#   scripts/setup-and-run.sh
#       builds the app against the local services (loopback stand-ins of the
#       content host, the community and AI services, Google sign-in with the
#       Firebase Auth emulator, the video embed hosts and the update host) in
#       build/local, starts them, starts the app, and stops them when the app
#       quits. Nothing leaves this machine.
#   scripts/setup-and-run.sh --real-hosts
#       builds against real hosts in build/native (see "Real hosts" in the
#       README for the variables that name them) and starts the app alone.
# Further arguments go to the app.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --real-hosts ]]; then
  shift
  PAVIX_RELEASE=1 scripts/setup.sh
  exec build/native/pavix-music "$@"
fi

scripts/setup.sh --local
exec node scripts/local-services.mjs run -- build/local/pavix-music "$@"
