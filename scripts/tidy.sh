#!/usr/bin/env bash
# clang-tidy over the product's sources (platform/, screen/, store/, app/, commands/, main/) with the checks of
# .clang-tidy, every warning an error; it reads the compile commands of a Clang build.
# usage: scripts/tidy.sh BUILD
set -eu
build=$(realpath "$1")
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files 'app/*.cpp' 'screen/*.cpp' 'platform/*.cpp' 'store/*.cpp' 'commands/*.cpp' 'main/*.cpp')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 \
  clang-tidy -p "$build" --quiet --warnings-as-errors='*' >"$log" 2>&1 || status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "tidy: clang-tidy found warnings (above)" >&2
  exit 1
fi
echo "tidy: ${#sources[@]} sources clean"
