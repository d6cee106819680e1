#!/usr/bin/env bash
# Runs the benchmarks of a release build side by side in one run, prints their tables and keeps
# the figures in bench/RESULTS.md (the keys of the session, one by one, go to BUILD/bench-work).
# With --loaded, six loops of synchronous disk writes run beside it the whole time: the check
# that the driver holds on a busy machine. Such a run's figures are printed, never kept.
# usage: scripts/bench.sh [--loaded] BUILD
set -eu
loaded=false
if [ "${1:-}" = --loaded ]; then
  loaded=true
  shift
fi
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$build/bench-work
rm -rf "$work"
mkdir -p "$work"
results=("$root/bench/RESULTS.md")

if $loaded; then
  # Each loop is a process group of its own, so that ending it ends the dd it is in as well.
  set -m
  load=$work/load
  mkdir -p "$load"
  loops=()
  stop_load() {
    for pid in "${loops[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$load"
  }
  trap stop_load EXIT
  trap 'exit 130' INT TERM
  for i in 1 2 3 4 5 6; do
    (while :; do dd if=/dev/zero of="$load/file$i" bs=4k count=200 oflag=dsync status=none; done) &
    loops+=($!)
  done
  set +m
  results=()
  echo "bench: six loops of synchronous disk writes running beside it; figures not kept"
fi

"$build/bench/paytable_bench" "$build/main/paytable" "$build/bench/bare_curses" \
  "$root/examples/data" "$work" "${results[@]}"
if $loaded; then
  echo "bench: passed under load (figures not kept)"
else
  echo "bench: figures written to bench/RESULTS.md; each key of the session in $work/keys.csv"
fi
