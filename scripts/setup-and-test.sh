#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and runs every test:
# native unit and integration tests (sanitizer build, the real window under
# Xvfb), web unit tests, and browser tests in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test

export PAVIX_SERVE="$PWD/build/native-test/pavix-serve"
export PAVIX_APP="$PWD/build/native-test/pavix-music"
# The window tests need no accessibility bus; GTK's bridge to it keeps memory
# the leak checker would report at exit.
export NO_AT_BRIDGE=1
status=0

echo "== native tests"
ctest --test-dir build/native-test --output-on-failure || status=1

echo "== web type check"
(cd web && npx tsc --noEmit) || status=1

echo "== web unit tests"
(cd web && npx vitest run) || status=1

echo "== local services and install"
node --test --test-concurrency=1 tests/local-run/services.test.mjs || status=1

echo "== browser tests (under one start of the Firebase Auth emulator)"
(cd web && npm run --silent e2e) || status=1

exit $status
