#!/bin/sh
# Verifying a 50 MiB release package: the updater's check (in memory, best of
# five) against `minisign -V` on the same file (best of five).
#   bench/update_verify_bench.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../native/src"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -std=c++20 -O2 -I "$src" "$here/update_verify_bench.cpp" "$src/shell/plugins/updater/minisign.cpp" \
  "$src/shell/plugins/updater/release.cpp" "$src/shell/context.cpp" $(pkg-config --cflags --libs libsodium) \
  -o "$work/verify"
minisign -G -W -p "$work/k.pub" -s "$work/k.key" >/dev/null </dev/null
head -c 52428800 /dev/urandom > "$work/package.tar.gz"
minisign -S -W -s "$work/k.key" -m "$work/package.tar.gz" -t "version:1.0.4 target:linux-x86_64" >/dev/null </dev/null

ours=$("$work/verify" "$work/k.pub" "$work/package.tar.gz" 5)
best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  minisign -V -q -p "$work/k.pub" -m "$work/package.tar.gz" >/dev/null
  took=$(( ($(date +%s%N) - start) / 100000 ))
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
done
printf 'verify 50 MiB package: updater %s ms, minisign -V %s.%s ms (best of 5)\n' "$ours" "$((best / 10))" "$((best % 10))"
