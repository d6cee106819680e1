#!/usr/bin/env bash
# A stop that cannot happen is not taken. The pane's command runs paytable under a shell without
# job control, so its process group is orphaned and the kernel would drop a stop: SIGTSTP from
# outside leaves the screen and the keys to paytable, and the tax file as it was.
# Usage: orphaned_stop.sh PAYTABLE SAMPLE-DIR
. "$(dirname "$0")/lib.sh"
paytable=$1 sample=$2

e2e_data_copy "$sample"
e2e_start -w -c "$data" -e TERM=tmux-256color -- "$paytable"
e2e_record
e2e_go
e2e_wait_for "Tax Table List"
e2e_keys Enter
e2e_wait_row 25 "←↕→ Move   F10-Process   ESC-Exit"
e2e_type Z
e2e_wait_for "Description: Z"
before=$(e2e_output | wc -c)

kill -TSTP "$(e2e_pid)"
e2e_type Y  # no Enter: raw input still
e2e_wait_for "Description: ZY"
[ "$(e2e_value alternate_on)" = 1 ] || e2e_fail "the screen was given back"
e2e_output | tail -c +"$((before + 1))" | grep -qaF $'\e[?1049l' && e2e_fail "the terminal was given back"

e2e_keys Escape
e2e_wait_for "Exit Tables? Y/N"
e2e_keys y
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "exit status not 0"
e2e_settings_kept
cmp -s "$E2E_DIR/before" "$data/QUORBEL.TAX" || e2e_fail "the tax file changed"

e2e_pass
