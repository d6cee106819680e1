#!/usr/bin/env bash
# An import of every table of a large file, ended by a signal at random moments: after the next
# open the file is always the old one or the new one, never a mix or a torn record, the history
# holds the import's write exactly when the file is the new one, and a stopped import never holds
# the file.
# usage: kill_loop.sh PAYTABLE JOURNAL_WRITER TABLES KILLS SIGNAL...
set -u
paytable=$1 writer=$2 tables=$3 kills=$4
shift 4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
data=$dir/data file=$dir/data/QUORBEL.TAX
mkdir -p "$data"
"$writer" make "$dir/old" "$tables" 1 || exit 1
# The new tables: the old file's export with every description changed, as an operator's
# spreadsheet would change it (to one the form takes for any table); the new file is what an
# import of it makes.
cp "$dir/old" "$file"
"$paytable" --export "$data" | sed 's/"TABLE /"NN ALL/' >"$dir/new.csv" || exit 1
start=$(date +%s%N)
"$paytable" --import "$dir/new.csv" "$data" 2>/dev/null || exit 1
span=$((($(date +%s%N) - start) / 1000)) # microseconds: the kills fall all over one import
cp "$file" "$dir/new"
cmp -s "$dir/old" "$dir/new" && { echo "the import changed nothing"; exit 1; }

failures=0 old=0 new=0
for sig in "$@"; do
  for ((i = 1; i <= kills; i++)); do
    cp "$dir/old" "$file"
    rm -f "$data/QUORBEL.HST"
    "$paytable" --import "$dir/new.csv" "$data" 2>/dev/null &
    pid=$!
    delay=$((RANDOM * 32768 + RANDOM))
    sleep "$(printf '0.%06d' $((delay % (span + span / 4 + 1))))"
    kill -s "$sig" "$pid" 2>/dev/null
    if [ "$sig" = TSTP ]; then
      # Held while the records are written: the import stops only once the file is free.
      for _ in $(seq 100); do
        state=$(ps -o stat= -p "$pid" 2>/dev/null)
        case "$state" in T* | "") break ;; esac
        sleep 0.02
      done
      if [ -n "$state" ] && ! "$writer" free "$file"; then
        echo "$sig kill $i: the stopped import holds the file"
        failures=$((failures + 1))
      fi
      kill -s KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    if ! "$writer" open "$file" >/dev/null; then
      echo "$sig kill $i: the next open failed"
      failures=$((failures + 1))
      continue
    fi
    writes=$(grep -c '^write' "$data/QUORBEL.HST" 2>/dev/null)
    if cmp -s "$file" "$dir/old"; then
      old=$((old + 1))
      [ "${writes:-0}" -eq 0 ] || { echo "$sig kill $i: the history holds an undone write"; failures=$((failures + 1)); }
    elif cmp -s "$file" "$dir/new"; then
      new=$((new + 1))
      [ "${writes:-0}" -eq 1 ] || { echo "$sig kill $i: the history lacks the write"; failures=$((failures + 1)); }
    else
      echo "$sig kill $i: the file is neither the old nor the new one"
      failures=$((failures + 1))
    fi
    if [ -e "$data/QUORBEL.JNL" ]; then
      echo "$sig kill $i: the journal is left"
      failures=$((failures + 1))
    fi
  done
done
echo "kills: $((kills * $#)), the old file after $old, the new one after $new; one import ${span} us"
echo "$((old + new)) passed, $failures failed"
[ "$failures" -eq 0 ]
