#!/usr/bin/env bash
# Makes the program's folder and the release archive that the updater installs.
#
#   scripts/release.sh folder BUILD_DIR OUT_DIR
#       lays out the program's folder OUT_DIR from a CMake build: the
#       executable pavix-music, its web-process extension webext/, the icons
#       the configuration names (icons/) and the marker file .pavix-release.
#   scripts/release.sh archive [--out DIR] [--sign SECRET_KEY]
#       builds against the real hosts (PAVIX_RELEASE=1: loopback and
#       placeholder service addresses stop the build; see "Real hosts" in the
#       README), lays out the folder and packs it as
#       DIR/pavix-music-<version>-linux-x86_64.tar.gz (entries at the root), signed
#       with minisign when a secret key is given (the trusted comment names
#       version and target, as the updater requires). DIR defaults to build/release.
set -euo pipefail
cd "$(dirname "$0")/.."

target=linux-x86_64
version=$(sed -n 's/^project(pavix_music VERSION \([0-9.]*\).*/\1/p' native/CMakeLists.txt)
[[ -n $version ]] || { echo "cannot read the version from native/CMakeLists.txt" >&2; exit 1; }

make_folder() {
  local build=$1 out=$2
  for needed in pavix-music webext/pavix_asset_extension.so; do
    [[ -f $build/$needed ]] || { echo "$build/$needed is missing: build first" >&2; exit 1; }
  done
  rm -rf "$out"
  mkdir -p "$out/webext" "$out/icons"
  install -m 0755 "$build/pavix-music" "$out/pavix-music"
  install -m 0644 "$build/webext/pavix_asset_extension.so" "$out/webext/"
  install -m 0644 native/config/icons/32x32.png native/config/icons/128x128.png native/config/icons/128x128@2x.png "$out/icons/"
  echo "pavix-music $version $target" >"$out/.pavix-release"
  chmod 0644 "$out/.pavix-release"
}

case "${1:-}" in
  folder)
    [[ $# -eq 3 ]] || { echo "usage: scripts/release.sh folder BUILD_DIR OUT_DIR" >&2; exit 2; }
    make_folder "$2" "$3"
    ;;
  archive)
    shift
    out=build/release key=""
    while (($#)); do
      case $1 in
        --out) out=$2; shift 2 ;;
        --sign) key=$2; shift 2 ;;
        *) echo "usage: scripts/release.sh archive [--out DIR] [--sign SECRET_KEY]" >&2; exit 2 ;;
      esac
    done
    PAVIX_RELEASE=1 scripts/setup.sh
    mkdir -p "$out"
    folder="$out/pavix-music"
    make_folder build/native "$folder"
    archive="$out/pavix-music-$version-$target.tar.gz"
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -czf "$archive" -C "$folder" .
    if [[ -n $key ]]; then
      minisign -S -s "$key" -m "$archive" -t "version:$version target:$target"
    fi
    echo "$archive"
    ;;
  *)
    echo "usage: scripts/release.sh folder BUILD_DIR OUT_DIR | archive [--out DIR] [--sign SECRET_KEY]" >&2
    exit 2
    ;;
esac
