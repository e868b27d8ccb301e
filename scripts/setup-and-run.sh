#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and starts Pavix Music.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/native/pavix-music "$@"
