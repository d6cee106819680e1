#!/usr/bin/env bash
# Runs the benchmarks of a release build side by side in one run, prints their tables and keeps
# the figures in bench/RESULTS.md (the keys of the session, one by one, go to BUILD/bench-work).
# usage: scripts/bench.sh BUILD
set -eu
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$build/bench-work
rm -rf "$work"
mkdir -p "$work"
"$build/bench/paytable_bench" "$build/app/paytable" "$build/bench/bare_curses" \
  "$root/examples/data" "$work" "$root/bench/RESULTS.md"
echo "bench: figures written to bench/RESULTS.md; each key of the session in $work/keys.csv"
