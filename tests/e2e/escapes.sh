#!/usr/bin/env bash
# Descriptions that hold every byte and the sequences a terminal acts on (titles, the
# clipboard, screen controls, reports, C1 controls), and a data path full of them: listed,
# edited and saved in a real terminal, every byte shows as its glyph, nothing of the data
# reaches the terminal as a control, and messages show such bytes escaped.
# Usage: escapes.sh PAYTABLE HOSTILE-DATA ESCAPE-CHECK SAMPLE-DIR
. "$(dirname "$0")/lib.sh"
paytable=$1 hostile=$2 check=$3 sample=$4

data="$E2E_DIR/data"
mkdir -p "$data"
"$hostile" tables "$data" >"$E2E_DIR/lines"
tables=$(wc -l <"$E2E_DIR/lines")
cp "$data/QUORBEL.TAX" "$E2E_DIR/before"

# What the program wrote holds no control of its own making.
output_is_clean() {
  local what=$1
  "$check" "$E2E_DIR/output" >"$E2E_DIR/foreign" ||
    e2e_fail "$what: controls from the data reached the terminal: $(head -5 "$E2E_DIR/foreign")"
  [ "$(e2e_value pane_title)" = "$title" ] || e2e_fail "$what: the window title changed"
  [ -z "$(e2e_tmux list-buffers)" ] || e2e_fail "$what: the clipboard was set"
}

start() {
  e2e_start -w -e TERM=xterm-256color "$@"
  # A terminal that lets programs set the clipboard, so that a leak would show.
  e2e_tmux set -g set-clipboard on
  title=$(e2e_value pane_title)
  e2e_record
  e2e_go
}

line() { sed -n "${1}p" "$E2E_DIR/lines"; }

# Record N's description bytes in the file, as hex.
stored() { od -A n -t x1 -j $((($1 - 1) * 287)) -N 15 "$data/QUORBEL.TAX" | tr -d ' \n'; }

start -c "$data" -- "$paytable"
e2e_wait_for "Tax Table List"
for n in $(seq 1 "$tables"); do
  [ "$n" = 1 ] || e2e_keys Down
  e2e_wait_for "$(line "$n")"
done

# Edit three tables: bytes 0 to 14, an OSC title command, 8-bit C1 controls. One letter is
# typed over the first byte of each, then F10.
for n in 1 19 24; do
  e2e_type "$n"
  e2e_keys Enter
  e2e_wait_for "Description: $(line "$n" | cut -c5-)"
  e2e_type x
  e2e_keys F10
  e2e_wait_for "Tax Table List"
  expected=$("$hostile" saved "$data" "$n" x)
  [ "$(stored "$n")" = "$expected" ] || e2e_fail "table $n saved as $(stored "$n"), not $expected"
done
e2e_keys Escape
e2e_wait_for "Exit Tables? Y/N"
e2e_keys y
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "the program did not end normally"
output_is_clean "listed and edited"
# Only the three saved descriptions changed.
while read -r offset _ _; do
  record=$(((offset - 1) / 287 + 1)) at=$(((offset - 1) % 287))
  case "$record:$at" in
    1:0 | 19:[0-9] | 19:1[0-4] | 24:[0-9] | 24:1[0-4]) ;;
    *) e2e_fail "byte $at of record $record changed" ;;
  esac
done < <(cmp -l "$E2E_DIR/before" "$data/QUORBEL.TAX" || true)
e2e_stop

# A data path of escape sequences and C1 controls, where there is no such directory: the
# dialog's caption shows it as glyphs.
path=$'\e]0;T\a\e[2J\x9b/'
start -c "$E2E_DIR" -- "$paytable" "$path"
e2e_wait_for "$(printf '%s' "${path}QUORBEL.TAX not found" | "$hostile" glyphs)"
e2e_keys Escape
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "ESC in the dialog did not end the program"
output_is_clean "in the dialog"
e2e_stop

# The same directory with a tax file, and a directory where the configuration file should be:
# the message names the path with its control bytes escaped.
mkdir -p "$E2E_DIR/$path/QUORBEL.CFG"
cp "$data/QUORBEL.TAX" "$E2E_DIR/$path/"
start -c "$E2E_DIR" -- "$paytable" "$path"
[ "$(e2e_wait_exit)" = 1 ] || e2e_fail "the program did not stop with status 1"
e2e_wait_for 'paytable: cannot open: \x1B]0;T\x07\x1B[2J\x9B/QUORBEL.CFG: Is a directory'
output_is_clean "in the message"
e2e_stop

# TERM comes from outside as well: a terminal type made of escape bytes is named escaped.
start -c "$E2E_DIR" -e "TERM=$path" -- "$paytable" "$data/"
[ "$(e2e_wait_exit)" = 1 ] || e2e_fail "an unknown terminal type did not stop with status 1"
e2e_wait_for 'paytable: unknown terminal type "\x1B]0;T\x07\x1B[2J\x9B/"'
output_is_clean "in the terminal-type message"

e2e_pass
