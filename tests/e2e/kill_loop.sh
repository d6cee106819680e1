#!/usr/bin/env bash
# A write of every table of a large file, ended by a signal at random moments: after the next
# open the file is always the old one or the new one, never a mix or a torn record, and a
# stopped writer never holds the file.
# usage: kill_loop.sh JOURNAL_WRITER TABLES KILLS SIGNAL...
set -u
writer=$1 tables=$2 kills=$3
shift 3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/QUORBEL.TAX
"$writer" make "$dir/old" "$tables" 1 && "$writer" make "$dir/new" "$tables" 2 || exit 1

# How long one whole write takes, so that the kills fall all over it.
cp "$dir/old" "$file"
start=$(date +%s%N)
"$writer" write "$file" "$tables" 2 || exit 1
span=$((($(date +%s%N) - start) / 1000)) # microseconds
cmp -s "$file" "$dir/new" || { echo "the write itself did not make the new file"; exit 1; }

failures=0 old=0 new=0
for sig in "$@"; do
  for ((i = 1; i <= kills; i++)); do
    cp "$dir/old" "$file"
    "$writer" write "$file" "$tables" 2 &
    pid=$!
    delay=$((RANDOM * 32768 + RANDOM))
    sleep "$(printf '0.%06d' $((delay % (span + span / 4 + 1))))"
    kill -s "$sig" "$pid" 2>/dev/null
    if [ "$sig" = TSTP ]; then
      # Held while the records are written: the writer stops only once the file is free.
      for _ in $(seq 100); do
        state=$(ps -o stat= -p "$pid" 2>/dev/null)
        case "$state" in T*|"") break ;; esac
        sleep 0.02
      done
      if [ -n "$state" ] && ! "$writer" free "$file"; then
        echo "$sig kill $i: the stopped writer holds the file"
        failures=$((failures + 1))
      fi
      kill -s KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    "$writer" open "$file" >/dev/null || { echo "$sig kill $i: the open failed"; failures=$((failures + 1)); continue; }
    if cmp -s "$file" "$dir/old"; then
      old=$((old + 1))
    elif cmp -s "$file" "$dir/new"; then
      new=$((new + 1))
    else
      echo "$sig kill $i: the file is neither the old nor the new one"
      failures=$((failures + 1))
    fi
    [ -e "$dir/QUORBEL.JNL" ] && { echo "$sig kill $i: the journal is left"; failures=$((failures + 1)); }
  done
done
echo "kills: $((kills * $#)), old file after $old, new file after $new, one write ${span} us"
echo "$((old + new)) passed, $failures failed"
[ "$failures" -eq 0 ]
