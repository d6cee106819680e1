#!/usr/bin/env bash
# paytable stopped from outside (SIGTERM, SIGINT and every other signal that ends a process) or
# by a crash inside it, wherever it waits: the terminal's settings are as before the run, the
# normal screen is back, the cursor shows in the terminal's own shape, and the tax file is as
# it was. A signal ignored by whoever started it stays ignored.
# Usage: signals.sh PAYTABLE CRASHING-PAYTABLE SAMPLE-DIR
. "$(dirname "$0")/lib.sh"
paytable=$1 crashing=$2 sample=$3

e2e_data_copy "$sample"

# The last cursor shape the program sent is the terminal's own: its entry's Se.
last_shape() { e2e_output | grep -aoE $'\e\\[[0-9] q' | tail -n 1; }

# Starts COMMAND... in the data directory and brings it to WHERE: list, field or question.
start_at() {
  local where=$1
  shift
  e2e_start -w -c "$data" -e TERM=xterm-256color -- "$@"
  e2e_record
  e2e_go
  e2e_wait_for "Tax Table List"
  case $where in
    field)
      e2e_keys Enter
      e2e_wait_row 25 "←↕→ Move   F10-Process   ESC-Exit"
      e2e_type ZZ
      e2e_wait_for "Description: ZZ"
      ;;
    question)
      e2e_keys Escape
      e2e_wait_for "Exit Tables? Y/N"
      ;;
  esac
}

check_restored() {
  local how=$1
  e2e_settings_kept
  [ "$(e2e_value alternate_on)" = 0 ] || e2e_fail "$how: still on the alternate screen"
  [ "$(e2e_value cursor_flag)" = 1 ] || e2e_fail "$how: cursor hidden"
  [ "$(last_shape)" = "$(tput -T xterm-256color Se)" ] ||
    e2e_fail "$how: cursor shape not given back with Se"
  cmp -s "$E2E_DIR/before" "$data/QUORBEL.TAX" || e2e_fail "$how: the tax file changed"
}

# Signal SIGNAL from outside in the WHERE ends the run with status 128 + SIGNAL.
ended_by() {
  local where=$1 signal=$2 status
  start_at "$where" "$paytable"
  kill -s "$signal" "$(e2e_pid)"
  status=$(e2e_wait_exit)
  [ "$status" = $((128 + $(kill -l "$signal"))) ] ||
    e2e_fail "SIG$signal in the $where: exit status $status"
  check_restored "SIG$signal in the $where"
  e2e_stop
}

for scenario in "list|TERM" "field|TERM" "question|TERM" "field|INT" "question|INT"; do
  IFS='|' read -r where signal <<<"$scenario"
  ended_by "$where" "$signal"
done

# The others that end a process unless caught: each ends the run in order as SIGTERM does.
for signal in USR1 USR2 ALRM PIPE XCPU VTALRM PROF STKFLT PWR IO RTMIN RTMIN+1 RTMAX-1 RTMAX; do
  for where in field question; do ended_by "$where" "$signal"; done
done

# Started with SIGUSR1 ignored (as nohup leaves SIGHUP): it stays ignored.
e2e_start -c "$data" -i USR1 -e TERM=xterm-256color -- "$paytable"
e2e_wait_for "Tax Table List"
kill -s USR1 "$(e2e_pid)"
e2e_keys Escape
e2e_wait_for "Exit Tables? Y/N"
e2e_keys y
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "an ignored SIGUSR1 ended the run"
e2e_stop

# "where|crash" for crashes inside the program, set off by Ctrl-\.
for scenario in "field|segv" "list|abort" "question|trap" "field|abort"; do
  IFS='|' read -r where how <<<"$scenario"
  start_at "$where" "$crashing" "$how"
  e2e_type $'\x1c'
  status=$(e2e_wait_exit)
  [ "$status" != 0 ] || e2e_fail "$how in the $where: exit status 0"
  check_restored "$how in the $where"
  e2e_stop
done

e2e_pass
