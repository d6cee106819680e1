#!/usr/bin/env bash
# Two operators' paytable on one file, each in a terminal of its own (two windows of one tmux
# server), and an administrator who copies a new file into place. Neither waits for the other;
# a table one saved is not overwritten by the other; two new tables get two numbers; a file
# replaced under the program stops its save with nothing written.
# usage: shared.sh PAYTABLE SAMPLE-DIR
source "$(dirname "$0")/lib.sh"
paytable=$1 sample=$2

e2e_data_copy "$sample"
tax="$data/QUORBEL.TAX"

# The second operator: window 1 of the session, with its exit status kept as the first's is.
other_start() {
  e2e_tmux new-window -d -t t:1 \
    "env ASAN_OPTIONS=$ASAN_OPTIONS TERM=tmux-256color $(printf '%q ' "$@"); echo \$? >$E2E_DIR/other-status; exec sleep 1000000"
}
other_keys() { e2e_tmux send-keys -t t:1 "$@"; }
other_type() { e2e_tmux send-keys -t t:1 -l "$1"; }
other_has() { e2e_tmux capture-pane -p -t t:1 | grep -qF -- "$1"; }
other_wait_for() {
  e2e_poll other_has "$1" || {
    e2e_tmux capture-pane -p -t t:1 >&2
    e2e_fail "\"$1\" did not show for the second operator"
  }
}
description() { dd if="$tax" bs=1 skip=$((287 * ($1 - 1))) count=15 2>/dev/null | tr '\0' ' '; }

e2e_start -e TERM=tmux-256color -- "$paytable" "$data/"
other_start "$paytable" "$data/"
e2e_wait_for " 7  -> Add a Table"
other_wait_for " 7  -> Add a Table"

# Both open table 3; the second saves first, then the first is told, and the file keeps the
# second's table.
e2e_keys Down Down Enter
e2e_wait_for "Description: 01 SINGLE"
other_keys Down Down Enter
other_wait_for "Description: 01 SINGLE"
other_keys C-Home
other_type "03 single b"
other_keys F10
other_wait_for " 3  03 SINGLE B"
e2e_keys C-Home
e2e_type "03 single a"
e2e_keys F10
e2e_wait_for "Not saved: changed elsewhere"
e2e_keys Enter
e2e_wait_for " 3  03 SINGLE B"
[ "$(description 3)" = "03 SINGLE B    " ] || e2e_fail "table 3 holds \"$(description 3)\""

# Both add a table at once: the one who saves second gets the next number.
e2e_keys End Enter
e2e_wait_for "Taxtable No.  7"
other_keys End Enter
other_wait_for "Taxtable No.  7"
other_type "07 all b"
other_keys F10
other_wait_for " 8  -> Add a Table"
e2e_type "07 all a"
e2e_keys F10
e2e_wait_for " 8  07 ALL A"
e2e_wait_for " 7  07 ALL B"
e2e_wait_for " 9  -> Add a Table"
[ "$(stat -c %s "$tax")" = $((287 * 8)) ] || e2e_fail "the file holds $(stat -c %s "$tax") bytes"
[ "$(description 7)" = "07 ALL B       " ] || e2e_fail "table 7 holds \"$(description 7)\""
[ "$(description 8)" = "07 ALL A       " ] || e2e_fail "table 8 holds \"$(description 8)\""

# The second operator's list follows the file when it is shown again.
other_keys Escape
other_wait_for "Exit Tables? Y/N"
other_keys n
other_wait_for " 8  07 ALL A"
other_keys Escape
other_wait_for "Exit Tables? Y/N"
other_keys y
e2e_wait_until "the second operator's program did not end" test -s "$E2E_DIR/other-status"
[ "$(cat "$E2E_DIR/other-status")" = 0 ] || e2e_fail "the second ended with $(cat "$E2E_DIR/other-status")"

# An administrator copies a new file into place: the save stops and writes into neither file.
e2e_keys Enter
e2e_wait_for "Taxtable No.  1"
cp "$tax" "$E2E_DIR/before"
exec 3<"$tax"  # the file the program has open, to read after it is replaced
cp "$tax" "$data/QUORBEL.NEW"
mv "$data/QUORBEL.NEW" "$tax"
e2e_keys C-Home
e2e_type "changed"
e2e_keys F10
status=$(e2e_wait_exit)
[ "$status" = 1 ] || e2e_fail "exit status $status"
message="paytable: cannot write: $data/QUORBEL.TAX: the file was replaced or removed since it was opened"
# tmux may not have read the message from the terminal yet when the shell has the status.
message_shown() { e2e_tmux capture-pane -p -J -t t | grep -qxF -- "$message"; }
e2e_wait_until "no message \"$message\"" message_shown
cmp -s "$tax" "$E2E_DIR/before" || e2e_fail "the new file was written"
cmp -s /dev/fd/3 "$E2E_DIR/before" || e2e_fail "the replaced file was written"
e2e_settings_kept
e2e_pass
