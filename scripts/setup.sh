#!/usr/bin/env bash
# Installs what is missing on a Debian machine and builds the web UI and the
# native executable.
#   scripts/setup.sh           build against the configured hosts in build/native
#   scripts/setup.sh --local   build against the local services (scripts/local-services.mjs)
#                              in build/local
#   scripts/setup.sh --test    sanitizer build with tests in build/native-test
# npm ci is skipped while package-lock.json is the one it last installed, and
# the local build's web export while its inputs are unchanged; CMake rebuilds
# only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

# Wall time of each phase ("name seconds" lines), appended to the file named by
# PAVIX_PHASE_TIMES when it is set (scripts/setup-and-test.sh prints them).
phase_started=$SECONDS
phase_done() {
  [[ -z ${PAVIX_PHASE_TIMES:-} ]] || echo "$1 $((SECONDS - phase_started))" >>"$PAVIX_PHASE_TIMES"
  phase_started=$SECONDS
}

flavour=release
case "${1:-}" in
  --test) flavour=test ;;
  --local) flavour=local ;;
  "") ;;
  *) echo "usage: scripts/setup.sh [--local|--test]" >&2; exit 2 ;;
esac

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

mkdir -p build/local
# A fingerprint of the files of a folder that git knows (tracked or not
# ignored) and of the given extra text; empty outside a git checkout.
fingerprint() {
  local dir=$1 extra=$2
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 0
  { git ls-files -co --exclude-standard -z -- "$dir" | sort -z | xargs -0 -r sha1sum; printf '%s\n' "$extra"; } | sha1sum | cut -d' ' -f1
}
# Runs "$@" unless the stamp file holds the fingerprint; then stores it.
unless_unchanged() {
  local stamp=$1 print=$2; shift 2
  if [[ -n $print && -f $stamp && $(cat "$stamp") == "$print" ]]; then
    echo "Up to date: $*"
    return 0
  fi
  rm -f "$stamp"
  "$@"
  [[ -z $print ]] || echo "$print" >"$stamp"
}

# Web UI: dependencies and the static export. No install scripts: none of
# the packages needs one, and one of the emulator's (a native module) would
# try to download a prebuilt binary, which hangs on a machine without network.
export NEXT_TELEMETRY_DISABLED=1
npm_ci() { (cd web && npm ci --ignore-scripts --no-audit --no-fund); }
[[ -d web/node_modules ]] || rm -f build/npm-ci.stamp
unless_unchanged build/npm-ci.stamp "$(sha1sum web/package-lock.json | cut -d' ' -f1)" npm_ci
phase_done set-up

if [[ $flavour == local ]]; then
  # Every address the build bakes in points at the local services' ports.
  while IFS='=' read -r name value; do export "$name=$value"; done < <(node scripts/local-services.mjs settings)
fi

web_export() {
  (cd web && npx next build)
  if [[ $flavour == local ]]; then
    rm -rf build/local/web-out
    cp -a web/out build/local/web-out
    node scripts/local-services.mjs point-data build/local/web-out "$NEXT_PUBLIC_CONTENT_HOST"
  fi
}
if [[ $flavour == local ]]; then
  # The local build keeps its own copy of the export: skipped while the web
  # sources and the addresses are those of its last build.
  [[ -d build/local/web-out ]] || rm -f build/local/web-export.stamp
  unless_unchanged build/local/web-export.stamp \
    "$(fingerprint web "$(env | grep -E '^NEXT_PUBLIC_' | sort)")" web_export
else
  web_export
fi

# Native executable (the asset table is generated from the web export).
case $flavour in
  test)
    cmake -S native -B build/native-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVIX_SANITIZE=ON -DPAVIX_TESTS=ON
    cmake --build build/native-test -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
    ;;
  local)
    cmake -S native -B build/local -DCMAKE_BUILD_TYPE=Release -DPAVIX_TESTS=OFF -DPAVIX_LOOPBACK_ENDPOINTS=ON \
      -DPAVIX_WEB_OUT="$PWD/build/local/web-out" \
      -DPAVIX_LOCAL_FRAME_SOURCES="$PAVIX_LOCAL_FRAME_SOURCES" \
      -DPAVIX_LOCAL_UPDATE_ENDPOINT="$PAVIX_LOCAL_UPDATE_ENDPOINT"
    cmake --build build/local -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
    ;;
  release)
    # The application's Google OAuth client is built in from these variables
    # when they are set (otherwise the build keeps the one it has); a release
    # build (PAVIX_RELEASE=1) stops without one.
    oauth=()
    [[ -z ${PAVIX_GOOGLE_OAUTH_CLIENT_ID+set} ]] || oauth+=(-DPAVIX_GOOGLE_OAUTH_CLIENT_ID="$PAVIX_GOOGLE_OAUTH_CLIENT_ID")
    [[ -z ${PAVIX_GOOGLE_CLIENT_SECRET+set} ]] || oauth+=(-DPAVIX_GOOGLE_CLIENT_SECRET="$PAVIX_GOOGLE_CLIENT_SECRET")
    cmake -S native -B build/native -DCMAKE_BUILD_TYPE=Release -DPAVIX_TESTS=OFF -DPAVIX_LOOPBACK_ENDPOINTS=OFF \
      -DPAVIX_LOCAL_FRAME_SOURCES= -DPAVIX_LOCAL_UPDATE_ENDPOINT= \
      -DPAVIX_RELEASE="$([[ ${PAVIX_RELEASE:-} == 1 ]] && echo ON || echo OFF)" "${oauth[@]}"
    cmake --build build/native -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
    ;;
esac
phase_done builds
