#!/usr/bin/env bash
# Every way the program can end gives the terminal back as it was: its settings, the normal
# screen, the cursor shown in the terminal's own shape, keypad and Alt modes reset.
# Usage: restore.sh PROBE
. "$(dirname "$0")/lib.sh"
probe=$1

start_probe() {
  e2e_start -w "$@" -e TERM=xterm-256color -- "$probe" edit
  e2e_record
  e2e_go
  e2e_wait_row 25 "bells 0 cues 0"
}

# The last cursor shape and Alt-key mode the program sent are the terminal's defaults: the
# shape is given back with the entry's own reset (Se).
last_match() { e2e_output | grep -aoE "$1" | tail -n 1; }

check_restored() {
  local how=$1
  e2e_settings_kept
  [ "$(e2e_value alternate_on)" = 0 ] || e2e_fail "$how: still on the alternate screen"
  [ "$(e2e_value cursor_flag)" = 1 ] || e2e_fail "$how: cursor hidden"
  [ "$(e2e_value keypad_cursor_flag)" = 0 ] || e2e_fail "$how: cursor keys left in keypad mode"
  [ "$(last_match $'\e\\[[0-9] q')" = "$(tput -T xterm-256color Se)" ] ||
    e2e_fail "$how: cursor shape not given back with Se"
  [ "$(last_match $'\e\\[\\?1036[a-z]')" = $'\e[?1036r' ] || e2e_fail "$how: Alt mode not reset"
}

# How the run ends (keys typed into the field, or a signal from outside), and its exit status
# ("crash": killed, whatever the status).
scenarios=(
  "keys QUIT|0"
  "keys THROW|1"
  "keys EXIT|3"
  "signal TERM|143"
  "signal INT|130"
  "signal HUP|2"
  "keys ABORT|crash"
  "signal SEGV|crash"
)
for scenario in "${scenarios[@]}"; do
  how=${scenario%|*} expected=${scenario#*|}
  start_probe
  case $how in
    keys*) e2e_keys C-Home && e2e_type "${how#keys }" && e2e_keys Enter ;;
    signal*) kill -s "${how#signal }" "$(e2e_pid)" ;;
  esac
  status=$(e2e_wait_exit)
  if [ "$expected" = crash ]; then
    [ "$status" != 0 ] || e2e_fail "$how: exit status 0"
  else
    [ "$status" = "$expected" ] || e2e_fail "$how: exit status $status, not $expected"
  fi
  check_restored "$how"
  if [ "$how" = "keys THROW" ]; then e2e_wait_for "term_probe: asked to throw"; fi
  e2e_stop
done

# The terminal goes away: the program ends by itself, whether it handles SIGHUP or, started
# with SIGHUP ignored, only sees its reads fail.
for ignore in "" HUP; do
  start_probe ${ignore:+-i $ignore}
  pid=$(e2e_pid)
  e2e_tmux kill-pane -t t
  e2e_wait_gone "$pid"
  e2e_stop
done

e2e_pass
