#!/usr/bin/env bash
# Throughput and latency of `lexora serve` under wrk, beside nginx serving a
# static 1 KiB JSON file on the same cores, and a soak that samples the
# server's resident memory.
#
# usage: bench/serve_bench.sh [BUILD_DIR]
#   BUILD_DIR    build tree holding lexora and lxdb (default: build)
# environment:
#   CORES        cores for the server and for nginx (default 0,1)
#   WRK_CORES    cores for wrk (default 2,3)
#   DURATION     seconds of each wrk run (default 10)
#   SOAK         seconds of the soak (default 60; 0 skips it)
#   SOAK_CONNS   connections of the soak (default 512)
#   DB           database directory (default: a `lxdb synth` database, made once
#                in BUILD_DIR/bench-synth)
#   SECOND_DB    1: serve a copy of DB beside it (--db lexora=DB --db second=COPY)
#   ACCEPT_ENCODING  sent with every request of wrk (e.g. gzip); unset: none
# Beside each run: the CPU time per request, and the share of the CORES' time
# the hypervisor stole and other processes took meanwhile.
set -euo pipefail

BUILD=${1:-build}
CORES=${CORES:-0,1}
WRK_CORES=${WRK_CORES:-2,3}
DURATION=${DURATION:-10}
SOAK=${SOAK:-60}
SOAK_CONNS=${SOAK_CONNS:-512}
HERE=$(cd "$(dirname "$0")" && pwd)

for tool in wrk nginx taskset; do
  command -v "$tool" >/dev/null 2>&1 || { echo "serve_bench.sh: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
[ -x "$BUILD/lexora" ] || { echo "serve_bench.sh: no program $BUILD/lexora" >&2; exit 1; }

DB=${DB:-$BUILD/bench-synth}
if [ ! -f "$DB/noun.idx" ]; then
  echo "making a synthetic database in $DB"
  "$BUILD/lxdb" synth "$DB" >/dev/null
fi

work=$(mktemp -d)
server_pid=
nginx_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for() {  # URL
  for _ in $(seq 100); do
    /usr/bin/python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1])' "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "serve_bench.sh: nothing answers at $1" >&2
  exit 1
}

# Every 7th lemma of the four index files that needs no escaping in a URL.
grep -hv '^ ' "$DB"/noun.idx "$DB"/verb.idx "$DB"/adj.idx "$DB"/adv.idx | cut -d' ' -f1 |
  grep -E '^[a-z0-9_-]+$' | awk 'NR % 7 == 0' >"$work/words"
export LEXORA_WORDS=$work/words
echo "database: $DB, $(wc -l <"$work/words") words in rotation"

run_wrk() {  # CONNECTIONS SECONDS URL [SCRIPT]
  local script=() header=()
  [ $# -ge 4 ] && script=(-s "$4")
  [ -n "${ACCEPT_ENCODING:-}" ] && header=(-H "Accept-Encoding: $ACCEPT_ENCODING")
  taskset -c "$WRK_CORES" wrk -t2 -c"$1" -d"$2"s --latency "${header[@]}" "${script[@]}" "$3"
}

# CPU time (user + system, clock ticks) of the processes given, all threads.
ticks() {
  local total=0 p f
  for p in "$@"; do
    read -r -a f <"/proc/$p/stat"
    total=$((total + f[13] + f[14]))
  done
  echo "$total"
}
hz=$(getconf CLK_TCK)

# Clock ticks of the cores in CORES (a list such as 0,1 or 0-1): all, stolen
# by the hypervisor, and busy (user, nice, system, interrupts).
core_ticks() {
  awk -v list="$CORES" 'BEGIN {
      n = split(list, parts, ",")
      for (i = 1; i <= n; i++) {
        if (split(parts[i], r, "-") == 2) { for (c = r[1]; c <= r[2]; c++) want["cpu" c] = 1 }
        else want["cpu" parts[i]] = 1
      }
    }
    want[$1] { for (i = 2; i <= NF; i++) all += $i; stolen += $9; busy += $2 + $3 + $4 + $7 + $8 }
    END { print all, stolen, busy }' /proc/stat
}

# Runs wrk and keeps, beside its output, the CPU the server spent per request
# (comparable however much of its cores the machine's load left the server),
# and how much of those cores the hypervisor stole and other processes took.
measure() {  # NAME PIDS CONNECTIONS SECONDS URL [SCRIPT] > wrk output
  local name=$1 pids=$2 before after cores_before cores_after
  shift 2
  before=$(ticks $pids)
  cores_before=$(core_ticks)
  run_wrk "$@" >"$work/$name.txt"
  after=$(ticks $pids)
  cores_after=$(core_ticks)
  awk -v t=$((after - before)) -v hz="$hz" '/requests in/ { n = $1 }
    END { if (n) printf "%.1f\n", t * 1e6 / hz / n }' "$work/$name.txt" >"$work/$name.cpu"
  echo "$cores_before $cores_after $((after - before))" |
    awk '{ all = $4 - $1; others = $6 - $3 - $7; if (others < 0) others = 0  # tick rounding
           if (all > 0) printf "stolen %3.0f%%, others %3.0f%%\n", 100 * ($5 - $2) / all, 100 * others / all }' \
    >"$work/$name.cores"
  cat "$work/$name.txt"
}

summary() {  # NAME < wrk output
  awk -v name="$1" '
    /Requests\/sec:/ { rps = $2 }
    /^ +99%/ { p99 = $2 }
    /Non-2xx/ { non2xx = $NF }
    END { printf "%-16s %12s req/s   p99 %8s%s", name, rps, p99, non2xx ? "   non-2xx " non2xx : "" }'
  [ -n "${2:-}" ] && printf '   CPU %6s us/request' "$(cat "$2")"
  [ -n "${3:-}" ] && printf '   cores %s: %s' "$CORES" "$(cat "$3")"
  echo
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# --- lexora serve ---------------------------------------------------------------
port=$(free_port)
serve_dbs=(--db "$DB")
if [ "${SECOND_DB:-0}" = 1 ]; then
  cp -r "$DB" "$work/second"
  serve_dbs=(--db "lexora=$DB" --db "second=$work/second")
fi
taskset -c "$CORES" "$BUILD/lexora" serve --http "127.0.0.1:$port" "${serve_dbs[@]}" --threads 2 >"$work/serve.log" 2>&1 &
server_pid=$!
wait_for "http://127.0.0.1:$port/healthz"
run_wrk 64 2 "http://127.0.0.1:$port/" "$HERE/serve_words.lua" >/dev/null  # warm-up
measure serve "$server_pid" 64 "$DURATION" "http://127.0.0.1:$port/" "$HERE/serve_words.lua"
measure healthz "$server_pid" 64 "$DURATION" "http://127.0.0.1:$port/healthz" >/dev/null

# --- nginx, a static 1 KiB JSON file --------------------------------------------
chmod 755 "$work"
mkdir -p "$work/nginx/html" "$work/nginx/tmp" "$work/nginx/logs"
/usr/bin/python3 -c 'import json; body = json.dumps({"query": "x", "entries": [], "pad": "x" * 980}); print(body[:1023])' \
  >"$work/nginx/html/static.json"
chmod -R a+rX "$work/nginx"
nport=$(free_port)
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  keepalive_requests 1000000;
  types { application/json json; }
  server {
    listen 127.0.0.1:$nport;
    root $work/nginx/html;
  }
}
CONF
taskset -c "$CORES" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
wait_for "http://127.0.0.1:$nport/static.json"
run_wrk 64 2 "http://127.0.0.1:$nport/static.json" >/dev/null
measure nginx "$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')" 64 "$DURATION" "http://127.0.0.1:$nport/static.json"
kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true; nginx_pid=

echo
echo "== wrk -t2 -c64 -d${DURATION}s, server and nginx on cores $CORES, wrk on $WRK_CORES"
echo "load average before the runs: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
summary "lexora define" "$work/serve.cpu" "$work/serve.cores" <"$work/serve.txt"
summary "lexora healthz" "$work/healthz.cpu" "$work/healthz.cores" <"$work/healthz.txt"
summary "nginx static" "$work/nginx.cpu" "$work/nginx.cores" <"$work/nginx.txt"
awk '/Requests\/sec:/ { r[FILENAME] = $2 } END { for (f in r) if (f ~ /serve/) s = r[f]; else n = r[f];
     printf "ratio            %11.1f%% of nginx\n", 100 * s / n }' "$work/serve.txt" "$work/nginx.txt"
awk -v s="$(cat "$work/serve.cpu")" -v n="$(cat "$work/nginx.cpu")" \
  'BEGIN { if (s > 0) printf "by CPU/request   %11.1f%% of nginx (the throughput ratio on two free cores)\n", 100 * n / s }' 

# --- soak -------------------------------------------------------------------------
if [ "$SOAK" -gt 0 ]; then
  echo
  echo "== soak: wrk -t2 -c$SOAK_CONNS -d${SOAK}s, resident memory of the server every 5 s (kB)"
  run_wrk "$SOAK_CONNS" "$SOAK" "http://127.0.0.1:$port/" "$HERE/serve_words.lua" >"$work/soak.txt" &
  wrk_pid=$!
  samples=()
  while kill -0 "$wrk_pid" 2>/dev/null; do
    samples+=("$(awk '/VmRSS/ { print $2 }' "/proc/$server_pid/status")")
    sleep 5
  done
  wait "$wrk_pid"
  summary "soak" <"$work/soak.txt"
  echo "rss: ${samples[*]}"
  # Flat: after the first 10 s, the largest sample is within 5% of the one at 10 s.
  printf '%s\n' "${samples[@]}" | awk 'NR == 3 { base = $1 } NR >= 3 && $1 > max { max = $1 }
    END { if (base) printf "rss after warm-up: %d kB, highest later: %d kB (%+.1f%%)\n", base, max, 100 * (max - base) / base }'
fi
