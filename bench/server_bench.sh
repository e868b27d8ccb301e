#!/usr/bin/env bash
# Requests per second of the local server (pavix-serve: the embedded table,
# Brotli-decompressed per request, page policy built per request) against
# plain static servers serving the same files from web/out, for "/" and for
# the largest script. Prints figures; it is not a test.
#
#   bench/server_bench.sh            # builds a release pavix-serve if needed
#   PAVIX_SERVE=path/to/pavix-serve DURATION=10s CONNECTIONS=16 bench/server_bench.sh
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
out="$repo/web/out"
duration="${DURATION:-5s}"
connections="${CONNECTIONS:-8}"
threads="${THREADS:-2}"

[[ -f "$out/index.html" ]] || { echo "no web export in $out (cd web && npx next build)" >&2; exit 1; }

if ! command -v wrk >/dev/null; then
  echo "installing wrk" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y wrk >/dev/null
fi

serve="${PAVIX_SERVE:-}"
if [[ -z "$serve" ]]; then
  build="$repo/build/native-bench"
  log="$(mktemp)"
  if ! { cmake -S "$repo/native" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPAVIX_SANITIZE=OFF \
           -DPAVIX_TESTS=OFF &&
         cmake --build "$build" --target pavix-serve -j"$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  serve="$build/pavix-serve"
fi

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() {  # url
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "$1" && return 0
    sleep 0.1
  done
  echo "no answer from $1" >&2
  return 1
}

pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

# The embedded server, exactly as the shell answers.
serve_log="$(mktemp)"
"$serve" --port 0 >"$serve_log" &
pids+=($!)
for _ in $(seq 1 100); do [[ -s "$serve_log" ]] && break; sleep 0.1; done
pavix_url="$(head -n1 "$serve_log")"
pavix_url="${pavix_url%/}"

# Plain static servers over the decompressed files.
python_port="$(free_port)"
python3 -m http.server "$python_port" --bind 127.0.0.1 --directory "$out" >/dev/null 2>&1 &
pids+=($!)
python_url="http://127.0.0.1:$python_port"

node_port="$(free_port)"
node -e '
const http = require("http"), fs = require("fs"), path = require("path");
const root = process.argv[1];
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                ".json": "application/json", ".txt": "text/plain", ".png": "image/png" };
http.createServer((req, res) => {
  let p = decodeURIComponent(new URL(req.url, "http://x").pathname);
  if (p.endsWith("/")) p += "index.html";
  const file = path.join(root, p);
  if (!file.startsWith(root)) { res.writeHead(403).end(); return; }
  fs.readFile(file, (err, data) => {
    if (err) { res.writeHead(404).end(); return; }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    res.end(data);
  });
}).listen(Number(process.argv[2]), "127.0.0.1");
' "$out" "$node_port" &
pids+=($!)
node_url="http://127.0.0.1:$node_port"

wait_for "$pavix_url/"
wait_for "$python_url/"
wait_for "$node_url/"

largest="$(cd "$out" && find _next -name '*.js' -printf '%s %p\n' | sort -n | tail -n1)"
largest_size="${largest%% *}"
largest_path="/${largest#* }"

echo "wrk -t$threads -c$connections -d$duration; largest script $largest_path ($largest_size bytes)"
printf '%-12s %-22s %12s %12s %8s\n' target server "requests/s" "transfer/s" errors
for target in / "$largest_path"; do
  for server in "pavix-serve:$pavix_url" "python http.server:$python_url" "node static:$node_url"; do
    name="${server%%:http*}"
    url="${server#"$name":}"
    report="$(wrk -t"$threads" -c"$connections" -d"$duration" "$url$target")"
    rps="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$report")"
    transfer="$(awk '/^Transfer\/sec:/ { print $2 }' <<<"$report")"
    errors="$(awk '/Non-2xx|Socket errors/ { n++ } END { print n ? "yes" : "no" }' <<<"$report")"
    label="$target"
    [[ "$target" == "$largest_path" ]] && label="script"
    printf '%-12s %-22s %12s %12s %8s\n' "$label" "$name" "$rps" "$transfer" "$errors"
  done
done
