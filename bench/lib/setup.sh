# shellcheck shell=bash
# Set-up shared by the whole-process benchmark scripts (bash, sourced).
#
# bench_need HINT TOOL...       exits 2, naming the script, when a tool is not
#                               on PATH; HINT (may be empty) ends the message
# bench_database BUILD_DIR DB_DIR
#                               sets lx and lxdb (absolute, exits 2 when either
#                               is missing), db (absolute; made with
#                               `lxdb synth DB_DIR --seed 1` when it holds no
#                               noun index), idx (its noun index) and word (the
#                               key of the middle keyed line of idx), and
#                               exports LXSEARCHDIR
# bench_workdir                 sets work, a temporary directory removed at exit
# bench_machine                 prints the CPU count and the load average

bench_script=$(basename "$0")

bench_need() {
  local hint=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$bench_script: $tool is missing$hint" >&2; exit 2; }
  done
}

bench_database() {
  local build=$1 keyed
  db=$2
  lx=$(cd "$build" && pwd)/lx
  lxdb=$(cd "$build" && pwd)/lxdb
  [ -x "$lx" ] && [ -x "$lxdb" ] || { echo "$bench_script: no lx or lxdb in $build" >&2; exit 2; }
  if [ ! -f "$db/noun.idx" ]; then
    echo "making a synthetic database in $db"
    "$lxdb" synth "$db" --seed 1 >/dev/null
  fi
  db=$(cd "$db" && pwd)
  idx=$db/noun.idx
  keyed=$(grep -vc '^ ' "$idx")
  # shellcheck disable=SC2034  # read by the script that sources this
  word=$(grep -v '^ ' "$idx" | sed -n "$((keyed / 2 + 1))p" | cut -d' ' -f1)
  export LXSEARCHDIR=$db
}

bench_workdir() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT INT TERM
}

bench_machine() {
  echo "machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
