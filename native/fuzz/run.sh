#!/bin/sh
# Builds a fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers) and runs it for a bounded time.
#   native/fuzz/run.sh [seconds] [asset_scope|callback_params|updater_parsers]   default 60, asset_scope
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../src"
out="${FUZZ_OUT:-$here/../../build/fuzz}"
seconds="${1:-60}"
target="${2:-asset_scope}"
flags="-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion"

if [ "$target" = callback_params ]; then
  mkdir -p "$out/callback-corpus"
  # shellcheck disable=SC2086
  clang++ $flags -I "$src" "$here/callback_params_fuzz.cpp" "$src/app/oauth_text.cpp" "$src/shell/utf8.cpp" \
    -o "$out/callback_params_fuzz"
  # Seeds: a redirect with an encoded slash, a denial, odd escapes, a no-break space, a second "?".
  printf 'GET /?code=4%%2Fabc&scope=email HTTP/1.1\r\nHost: x\r\n\r\n' > "$out/callback-corpus/seed-code"
  printf 'GET /?error=access_denied HTTP/1.1\r\n' > "$out/callback-corpus/seed-error"
  printf 'GET /?error=%%zz&error=%%4&e=%%FF HTTP/1.1' > "$out/callback-corpus/seed-escapes"
  printf 'GET\302\240/?code=x\342\200\250HTTP/1.1' > "$out/callback-corpus/seed-space"
  printf 'GET /?x=1?code=abc&code HTTP/1.1' > "$out/callback-corpus/seed-question"
  exec "$out/callback_params_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$out/callback-corpus"
fi

if [ "$target" = updater_parsers ]; then
  corpus="$out/updater-corpus"
  mkdir -p "$corpus"

  # shellcheck disable=SC2086
  clang++ $flags -I "$src" $(pkg-config --cflags libsodium) "$here/updater_parsers_fuzz.cpp" \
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
  exit
fi

mkdir -p "$out/corpus"

# shellcheck disable=SC2086
clang++ $flags -I "$src" "$here/asset_scope_fuzz.cpp" "$src/shell/server/asset_scope.cpp" "$src/shell/utf8.cpp" \
  -o "$out/asset_scope_fuzz"

# Seeds: an encoded path, a link leaving the scope, traversal, escapes, bad UTF-8.
printf '%s' 'a.mp3' > "$out/corpus/seed-file"
printf '%s' 'out.mp3' > "$out/corpus/seed-link"
printf '%s' '..%2FuserX%2Fc.mp3' > "$out/corpus/seed-dotdot"
printf '%s' 'sibling/c.mp3' > "$out/corpus/seed-sibling"
printf '%s' 'http://asset.localhost/%2Ftmp%2Fx%00%C0%AF%FF%4' > "$out/corpus/seed-escapes"

exec "$out/asset_scope_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$out/corpus"
