#!/bin/sh
# Builds the asset-scope fuzzer with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
#   native/fuzz/run.sh [seconds]      default 60
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../src"
out="${FUZZ_OUT:-$here/../../build/fuzz}"
seconds="${1:-60}"
mkdir -p "$out/corpus"

clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion \
  -I "$src" "$here/asset_scope_fuzz.cpp" "$src/shell/server/asset_scope.cpp" "$src/shell/utf8.cpp" \
  -o "$out/asset_scope_fuzz"

# Seeds: an encoded path, a link leaving the scope, traversal, escapes, bad UTF-8.
printf '%s' 'a.mp3' > "$out/corpus/seed-file"
printf '%s' 'out.mp3' > "$out/corpus/seed-link"
printf '%s' '..%2FuserX%2Fc.mp3' > "$out/corpus/seed-dotdot"
printf '%s' 'sibling/c.mp3' > "$out/corpus/seed-sibling"
printf '%s' 'http://asset.localhost/%2Ftmp%2Fx%00%C0%AF%FF%4' > "$out/corpus/seed-escapes"

exec "$out/asset_scope_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$out/corpus"
