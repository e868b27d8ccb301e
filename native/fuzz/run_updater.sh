#!/bin/sh
# Builds the updater-parsers fuzzer with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
#   native/fuzz/run_updater.sh [seconds]      default 60
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../src"
out="${FUZZ_OUT:-$here/../../build/fuzz}"
seconds="${1:-60}"
corpus="$out/updater-corpus"
mkdir -p "$corpus"

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion \
  -I "$src" $(pkg-config --cflags libsodium) "$here/updater_parsers_fuzz.cpp" \
  "$src/shell/plugins/updater/minisign.cpp" "$src/shell/plugins/updater/release.cpp" "$src/shell/context.cpp" \
  $(pkg-config --libs libsodium) -o "$out/updater_parsers_fuzz"

# Seeds: a manifest, a key and a signature made by minisign, both joined.
printf '%s' '{"version":"1.0.4","notes":null,"pub_date":"2026-01-01","platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"c2ln"}}}' \
  > "$corpus/seed-manifest"
printf '%s' 'version:1.0.4 target:linux-x86_64' > "$corpus/seed-comment"
keys=$(mktemp -d)
trap 'rm -rf "$keys"' EXIT
minisign -G -W -p "$keys/k.pub" -s "$keys/k.key" >/dev/null </dev/null
printf 'data' > "$keys/data"
minisign -S -W -s "$keys/k.key" -m "$keys/data" -t 'version:1.0.4 target:linux-x86_64' >/dev/null </dev/null
cp "$keys/k.pub" "$corpus/seed-key"
cp "$keys/data.minisig" "$corpus/seed-signature"
{ cat "$keys/k.pub"; printf '\001'; cat "$keys/data.minisig"; } > "$corpus/seed-both"
base64 -w0 "$keys/k.pub" > "$corpus/seed-key-base64"

"$out/updater_parsers_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus"
