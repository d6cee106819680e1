#!/usr/bin/env bash
# Every command in bounded memory whatever it is given, measured as wait4's peak resident size:
# --check and --export of 64 MiB of random bytes within the file's size and 48 MiB; --import of
# 32,767 tables into an empty file within 32 MiB; a junk CSV of 64 MiB and endless streams
# refused at their first line within 32 MiB. The export's bytes are those of the export before
# the commands were made to stream.
#   bounded.sh PAYTABLE MEASURED_RUN RANDOM_BYTES SAMPLE-DATA-DIR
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
# input as the caller gives it) and checks its exit status and peak memory. What the binary
# takes at start-up is not the command's: under the sanitizers it is some 18 MiB of their own.
measure() {
  local status=$1 bound=$2
  shift 2
  "$peak" "$work/peak" 600 "$@" >"$work/out" 2>"$work/err"
  read -r ended kib _ <"$work/peak"
  [ "$ended" = "$status" ] || fail "$* ended with $ended, not $status: $(head -c 300 "$work/err")"
  [ "$kib" -le $((bound + start)) ] || fail "$* peaked at $kib KiB, above $bound + $start KiB"
  echo "$* ($kib KiB, $start of them at start-up)"
}
"$peak" "$work/peak" 60 "$paytable" --version >/dev/null
read -r _ start _ <"$work/peak"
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
mkdir "$work/random" "$work/empty"
"$random" "$work/random/QUORBEL.TAX" $((32767 * 287)) 25
measure 0 $((64 * MIB)) "$paytable" --export "$work/random"
[ "$(sha "$work/out")" = 95e2652b549611aeb38e25f4341023a48c5954c3922eaabe411a3868bf2430fb ] ||
  fail "--export of 32,767 random tables wrote other bytes than before"
cp "$work/out" "$work/random.csv"
: >"$work/empty/QUORBEL.TAX"
# Its history (every cell of every table added, some 27 MB) included.
measure 0 $((32 * MIB)) "$paytable" --import "$work/random.csv" "$work/empty"
[ "$(stat -c %s "$work/empty/QUORBEL.HST")" -gt $((20 * MIB * 1024)) ] ||
  fail "the import wrote no history of every table"
cmp "$work/empty/QUORBEL.TAX" "$work/random/QUORBEL.TAX" || fail "the round trip changed the tables"

# Junk refused at its first line, however much of it there is.
head -c $((64 * MIB * 1024)) "$work/junk/QUORBEL.TAX" >"$work/junk.csv"
measure 1 $((32 * MIB)) "$paytable" --import "$work/junk.csv" "$work/empty"
grep -q "^paytable: $work/junk.csv:1: " "$work/err" || fail "the junk CSV said: $(cat "$work/err")"
{ head -1 "$work/random.csv"; cat "$work/junk.csv"; } >"$work/headed.csv"
measure 1 $((32 * MIB)) "$paytable" --import "$work/headed.csv" "$work/empty"
grep -q "^paytable: $work/headed.csv:2: " "$work/err" || fail "the junk rows said: $(cat "$work/err")"
measure 1 $((32 * MIB)) "$paytable" --import - "$work/empty" </dev/zero
grep -q "^paytable: standard input:1: the file is UTF-16" "$work/err" ||
  fail "/dev/zero said: $(cat "$work/err")"
{ yes || true; } | measure 1 $((32 * MIB)) "$paytable" --import - "$work/empty"
grep -q "^paytable: standard input:1: the header is not" "$work/err" ||
  fail "an endless yes said: $(cat "$work/err")"
cmp "$work/empty/QUORBEL.TAX" "$work/random/QUORBEL.TAX" || fail "a refused import wrote"

echo "PASS (bounded)"
