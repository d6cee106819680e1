#!/usr/bin/env bash
# Every command in bounded memory whatever it is given, measured as wait4's peak resident size:
# --check and --export of 64 MiB of random bytes within the file's size and 48 MiB. The export's
# bytes are those of the export before the commands were made to stream.
#   bounded.sh PAYTABLE PEAK_MEMORY RANDOM_BYTES SAMPLE-DATA-DIR
set -euo pipefail
paytable=$1 peak=$2 random=$3 sample=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-bounded.XXXXXX")
trap 'rm -rf "$work"' EXIT
# ASan keeps freed blocks in quarantine, memory that the program itself has given back.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}:quarantine_size_mb=0
readonly MIB=1024 # KiB

fail() {
  echo "FAIL (bounded): $*" >&2
  exit 1
}
# measure STATUS BOUND-KIB COMMAND...: runs it (its output in $work/out and $work/err, standard
# input as the caller gives it) and checks its exit status and peak memory.
measure() {
  local status=$1 bound=$2
  shift 2
  "$peak" "$work/peak" 600 "$@" >"$work/out" 2>"$work/err"
  read -r ended kib <"$work/peak"
  [ "$ended" = "$status" ] || fail "$* ended with $ended, not $status: $(head -c 300 "$work/err")"
  [ "$kib" -le "$bound" ] || fail "$* peaked at $kib KiB, above $bound KiB"
  echo "$* (${kib} KiB)"
}
sha() { sha256sum "$1" | cut -d' ' -f1; }

# 64 MiB of random bytes: 233,828 tables of every byte value and a torn one after them.
mkdir "$work/junk"
"$random" "$work/junk/QUORBEL.TAX" $((64 * MIB * 1024)) 64
measure 1 $(((64 + 48) * MIB)) "$paytable" --check "$work/junk"
sed -i "s|$work/junk/|DIR/|" "$work/out"
[ "$(sha "$work/out")" = 925983d595c3967d1184fd94aaf3d74bf8e7fe86791cd2f3bcbc0c80229e47d3 ] ||
  fail "--check of the random file found other findings than before"
measure 0 $(((64 + 48) * MIB)) "$paytable" --export "$work/junk"
[ "$(sha "$work/out")" = a56b310b2058c9697a894889b0083160bde0163bc7a436ca40bb09e338b8c950 ] ||
  fail "--export of the random file wrote other bytes than before"

# The export's bytes as they were: of the sample, and of 32,767 tables of random amounts.
measure 0 $((32 * MIB)) "$paytable" --export "$sample"
[ "$(sha "$work/out")" = e3f3093e4d2cfe6a83a9a9a89150e964c871a45ea08c0aa6e6acb03e121061c3 ] ||
  fail "--export of the sample wrote other bytes than before"
mkdir "$work/random"
"$random" "$work/random/QUORBEL.TAX" $((32767 * 287)) 25
measure 0 $((64 * MIB)) "$paytable" --export "$work/random"
[ "$(sha "$work/out")" = 95e2652b549611aeb38e25f4341023a48c5954c3922eaabe411a3868bf2430fb ] ||
  fail "--export of 32,767 random tables wrote other bytes than before"
echo "PASS (bounded)"
