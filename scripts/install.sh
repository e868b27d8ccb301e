#!/usr/bin/env bash
# Installs Pavix Music for the current user, the way Linux desktop programs
# are installed, and removes it again.
#
#   scripts/install.sh [--build DIR | --folder DIR | --archive FILE.tar.gz]
#       puts the program's folder at $XDG_DATA_HOME/pavix-music/app (made from
#       the build DIR, build/native by default, by scripts/release.sh; or a
#       release folder or archive as given), the desktop entry
#       $XDG_DATA_HOME/applications/com.pavix.player.desktop, the icons under
#       $XDG_DATA_HOME/icons/hicolor/<size>/apps/com.pavix.player.png and the
#       launcher ~/.local/bin/pavix-music. Installing again replaces them.
#   scripts/install.sh --uninstall
#       removes exactly what the install put there (listed in
#       $XDG_DATA_HOME/pavix-music/installed), with the folders it made and the
#       updater's leftovers beside the program's folder. The user's data
#       ($XDG_DATA_HOME/com.pavix.player) stays.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
bin_dir=$HOME/.local/bin
home_dir=$data_home/pavix-music
app_dir=$home_dir/app
manifest=$home_dir/installed
identifier=com.pavix.player
desktop_file=$data_home/applications/$identifier.desktop
launcher=$bin_dir/pavix-music
launcher_mark="# Pavix Music launcher (scripts/install.sh)"
# Icon sizes and the configured icon file of each.
icons=("32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png")

fail() { echo "install: $*" >&2; exit 1; }

uninstall() {
  [[ -f $manifest ]] || fail "Pavix Music is not installed here (no $manifest)"
  local kind path dirs=()
  while IFS=' ' read -r kind path; do
    [[ $kind == file ]] && rm -f -- "$path"
  done <"$manifest"
  [[ -f $manifest.dirs ]] && mapfile -t dirs < <(sed -n 's/^dir //p' "$manifest.dirs" | sort -r)
  rm -rf -- "$app_dir"
  # The updater's lock and any staging folder it left beside the program's folder.
  rm -rf -- "$home_dir"/.app.update-lock "$home_dir"/.app.staging-* "$home_dir"/.install-*
  rm -f -- "$manifest" "$manifest.dirs"
  # The folders the install made, deepest first, each only when empty.
  for path in "${dirs[@]}"; do
    rmdir -- "$path" 2>/dev/null || true
  done
  echo "Pavix Music removed."
}

# Makes a folder and its missing parents, noting each one made for the uninstall.
make_dir() {
  local dir=$1 missing=()
  while [[ ! -d $dir ]]; do
    missing+=("$dir")
    dir=$(dirname "$dir")
  done
  local i
  for ((i = ${#missing[@]} - 1; i >= 0; i--)); do
    mkdir -- "${missing[i]}"
    echo "dir ${missing[i]}" >>"$dirs_list"
  done
}

install_from() {
  local source=$1
  [[ -f $source/.pavix-release && -x $source/pavix-music && -f $source/webext/pavix_asset_extension.so ]] ||
    fail "$source is not a Pavix Music release folder (pavix-music, webext/, .pavix-release)"
  if [[ -e $launcher ]] && ! grep -qxF "$launcher_mark" "$launcher"; then
    fail "$launcher exists and is not our launcher; move it away first"
  fi

  dirs_list=$(mktemp)
  # A folder list kept from an earlier install stays valid.
  [[ -f $manifest.dirs ]] && cat "$manifest.dirs" >"$dirs_list"
  make_dir "$home_dir"
  make_dir "$bin_dir"
  make_dir "$(dirname "$desktop_file")"

  # The program's folder, replaced in one step when it is there already.
  local staging
  staging=$(mktemp -d "$home_dir/.install-XXXXXX")
  cp -a "$source/." "$staging/"
  chmod 0755 "$staging"
  if [[ -d $app_dir ]]; then
    local old="$home_dir/.install-old-$$"
    mv -T -- "$app_dir" "$old"
    mv -T -- "$staging" "$app_dir"
    rm -rf -- "$old"
  else
    mv -T -- "$staging" "$app_dir"
  fi

  : >"$manifest.new"
  local entry size file target
  for entry in "${icons[@]}"; do
    size=${entry%%:*}
    file=${entry#*:}
    target=$data_home/icons/hicolor/$size/apps/$identifier.png
    make_dir "$(dirname "$target")"
    install -m 0644 "$app_dir/icons/$file" "$target"
    echo "file $target" >>"$manifest.new"
  done

  cat >"$launcher.new" <<LAUNCHER
#!/bin/sh
$launcher_mark
exec "$app_dir/pavix-music" "\$@"
LAUNCHER
  chmod 0755 "$launcher.new"
  mv -f -- "$launcher.new" "$launcher"
  echo "file $launcher" >>"$manifest.new"

  cat >"$desktop_file.new" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Pavix Music
GenericName=Music Player
Comment=Free music player: catalogs, playlists and video feeds
Exec="$launcher"
Icon=$identifier
Terminal=false
Categories=AudioVideo;Audio;Player;
Keywords=music;player;playlist;
StartupNotify=true
StartupWMClass=$identifier
DESKTOP
  chmod 0644 "$desktop_file.new"
  mv -f -- "$desktop_file.new" "$desktop_file"
  echo "file $desktop_file" >>"$manifest.new"

  sort -u "$dirs_list" >"$manifest.dirs"
  rm -f -- "$dirs_list"
  mv -f -- "$manifest.new" "$manifest"

  echo "Pavix Music $(cut -d' ' -f2 "$app_dir/.pavix-release") installed in $app_dir"
  case ":$PATH:" in
    *":$bin_dir:"*) echo "Start it from the desktop's menu or with: pavix-music" ;;
    *) echo "Start it from the desktop's menu or with: $launcher ($bin_dir is not on PATH)" ;;
  esac
}

mode=build source=$repo/build/native
case "${1:-}" in
  --uninstall) uninstall; exit 0 ;;
  --build) mode=build source=$2 ;;
  --folder) mode=folder source=$2 ;;
  --archive) mode=archive source=$2 ;;
  "") ;;
  *) fail "usage: scripts/install.sh [--build DIR | --folder DIR | --archive FILE.tar.gz] | --uninstall" ;;
esac

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
case $mode in
  build)
    "$repo/scripts/release.sh" folder "$source" "$work/app"
    install_from "$work/app"
    ;;
  folder) install_from "$source" ;;
  archive)
    mkdir "$work/app"
    tar -xzf "$source" -C "$work/app" --no-same-owner --no-same-permissions
    install_from "$work/app"
    ;;
esac
