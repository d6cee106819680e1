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
# A kill before the journal was sealed leaves one that no write followed: removed, not undone,
# and the loop tries again until a kill falls in the write. That window is a small part of the
# import, and the faster the history the smaller: the kills close in on it, each one too early
# (before the seal) or too late (the import done) narrowing the delays from that side; where
# the timings' noise closes the delays up, they open again around where the window was.
undone=false low=0 high=$span
for ((try = 1; try <= 200; try++)); do
  cp "$dir/old" "$data/QUORBEL.TAX"
  "$paytable" --import "$dir/new.csv" "$data" 2>/dev/null &
  pid=$!
  delay=$((low + (RANDOM * 32768 + RANDOM) % (high - low + 1)))
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -s KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  finished=$?
  if [ ! -e "$data/QUORBEL.JNL" ]; then
    if [ "$finished" -eq 0 ]; then high=$delay; else low=$delay; fi
  else
    said=$(recover) || fail "--recover failed: $said"
    [ -e "$data/QUORBEL.JNL" ] && fail "the journal is still there after: $said"
    cmp -s "$data/QUORBEL.TAX" "$dir/old" || fail "the file is not the old one after: $said"
    if [[ "$said" != *"an interrupted write to $data/QUORBEL.TAX had not begun"* ]]; then
      [[ "$said" == *"an interrupted write of 2000 tables to $data/QUORBEL.TAX was undone"* ]] ||
        fail "--recover said: $said"
      undone=true
      break
    fi
    low=$delay
  fi
  if ((high < low + 2000)); then
    middle=$(((low + high) / 2))
    low=$((middle * 8 / 10)) high=$((middle * 12 / 10 + 2000))
  fi
done
$undone || fail "no import was killed in its write in 200 tries"
said=$(recover) || fail "the second --recover failed: $said"
[[ "$said" == *"nothing to recover"* ]] || fail "the second --recover said: $said"
echo "PASS (recover_unit): after $try kills, the unit's command undid the write"
