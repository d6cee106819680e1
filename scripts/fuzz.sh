#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for FUZZ_SECONDS seconds each (default 60), starting
# from its seeds in tests/fuzz/corpus/<target>/, and fails when any target finds a crash.
# New inputs go to the build directory, so the seeds in the repository stay as they are.
set -eu
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}

shopt -s nullglob
targets=("$build"/fuzz-targets/*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets in $build/fuzz-targets" >&2
  exit 1
fi

failed=()
for target in "${targets[@]}"; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds=$root/tests/fuzz/corpus/$name
  work=$build/fuzz-work/$name
  mkdir -p "$work/corpus" "$work/artifacts"
  corpora=("$work/corpus")
  if [ -d "$seeds" ]; then corpora+=("$seeds"); else echo "fuzz: $name has no seeds in $seeds" >&2; fi
  echo "fuzz: $name for ${seconds}s"
  if "$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "${corpora[@]}" >"$work/log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
    echo "fuzz: $name passed: ${runs:-?} executions, ${rate:-?} per second"
  else
    echo "fuzz: $name FAILED; its log ($work/log) ends:" >&2
    tail -n 40 "$work/log" >&2
    echo "fuzz: crash inputs are in $work/artifacts/" >&2
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
