#!/usr/bin/env bash
# The boot-time unit's command, as systemd runs it for a data directory named by its escaped
# instance: after an import killed in the middle, it undoes the write and says so, and then says
# that nothing is left to recover.
# usage: recover_unit.sh PAYTABLE JOURNAL_WRITER UNIT
set -u
paytable=$1 writer=$2 unit=$3
fail() { echo "FAIL (recover_unit): $*" >&2; exit 1; }
command -v systemd-escape >/dev/null || { echo "SKIP: no systemd-escape"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
data="$dir/pay roll"
mkdir -p "$data"

# %f of the instance is the directory again, and ExecStart is paytable --recover %f/.
instance=$(systemd-escape --path "$data")
path=$(systemd-escape --unescape --path "$instance")
[ "$path" = "$data" ] || fail "the instance $instance stands for $path, not $data"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$exec_start" = "paytable --recover %f/" ] || fail "ExecStart is $exec_start"
recover() { "$paytable" --recover "$path/" 2>&1; }

"$writer" make "$data/QUORBEL.TAX" 2000 1 || exit 1
"$paytable" --export "$data" | sed 's/"TABLE /"NN ALL/' >"$dir/new.csv" || exit 1
cp "$data/QUORBEL.TAX" "$dir/old"
start=$(date +%s%N)
"$paytable" --import "$dir/new.csv" "$data" 2>/dev/null || exit 1
span=$((($(date +%s%N) - start) / 1000)) # microseconds: the kills fall all over one import
for ((try = 1; try <= 200; try++)); do
  cp "$dir/old" "$data/QUORBEL.TAX"
  "$paytable" --import "$dir/new.csv" "$data" 2>/dev/null &
  pid=$!
  delay=$((RANDOM * 32768 + RANDOM))
  sleep "$(printf '0.%06d' $((delay % (span + 1))))"
  kill -s KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ -e "$data/QUORBEL.JNL" ] && break
done
[ -e "$data/QUORBEL.JNL" ] || fail "no import was killed in its write in $try tries"
said=$(recover) || fail "--recover failed: $said"
# A kill before the journal was sealed left one that no write followed: removed, not undone.
[[ "$said" == *"an interrupted write of 2000 tables to $data/QUORBEL.TAX was undone"* ||
  "$said" == *"an interrupted write to $data/QUORBEL.TAX had not begun"* ]] ||
  fail "--recover said: $said"
[ -e "$data/QUORBEL.JNL" ] && fail "the journal is still there"
cmp -s "$data/QUORBEL.TAX" "$dir/old" || fail "the file is not the old one"
said=$(recover) || fail "the second --recover failed: $said"
[[ "$said" == *"nothing to recover"* ]] || fail "the second --recover said: $said"
echo "PASS (recover_unit): after $try kills, the unit's command undid the write"
