#!/usr/bin/env bash
# Installs what is missing on a Debian machine and builds the web UI and the
# native executable.
#   scripts/setup.sh           release build in build/native
#   scripts/setup.sh --test    sanitizer build with tests in build/native-test
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=release
[[ "${1:-}" == "--test" ]] && flavour=test

as_root() { if [[ $EUID -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

# Debian packages.
mapfile -t wanted < <(grep -v '^\s*#' scripts/apt-packages.txt | sed '/^\s*$/d')
command -v node >/dev/null 2>&1 || wanted+=(nodejs npm)
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Web UI: dependencies and the static export. No install scripts: none of
# the packages needs one, and one of the emulator's (a native module) would
# try to download a prebuilt binary, which hangs on a machine without network.
export NEXT_TELEMETRY_DISABLED=1
(cd web && npm ci --ignore-scripts --no-audit --no-fund && npx next build)

# Native executable (the asset table is generated from web/out).
if [[ $flavour == test ]]; then
  cmake -S native -B build/native-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVIX_SANITIZE=ON -DPAVIX_TESTS=ON
  cmake --build build/native-test -j"$(nproc)"
else
  cmake -S native -B build/native -DCMAKE_BUILD_TYPE=Release -DPAVIX_TESTS=OFF
  cmake --build build/native -j"$(nproc)"
fi
