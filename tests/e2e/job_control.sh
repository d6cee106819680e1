#!/usr/bin/env bash
# paytable stopped from an interactive shell's job control and brought back with fg: stopped
# with SIGSTOP, which it cannot catch, or with SIGTSTP from outside, before which it gives the
# shell its terminal back as it found it (settings, normal screen, cursor shown in its own
# shape, keypad and Alt keys reset; where the terminal told its cursor style and blinking, those
# given back). After fg the form is whole again and a key typed lands in the field at once.
# Usage: job_control.sh PAYTABLE SAMPLE-DIR TERM
. "$(dirname "$0")/lib.sh"
paytable=$1 sample=$2 term=$3

e2e_data_copy "$sample"

last_match() { e2e_output | grep -aoE "$1" | tail -n 1; }

# Runs a command line in the shell and waits until it has written FILE.
shell_writes() {
  e2e_type "$1"
  e2e_keys Enter
  e2e_wait_until "the shell did not run: $1" test -s "$2"
}

screen_is() { e2e_screen | cmp -s - "$1"; }

# What xterm answers for a steady underline that blinks; tmux itself answers neither question.
answers=$(printf '\eP1$r4 q\e\\\e[?12;1$y' | od -An -tx1)

for run in STOP TSTP TSTP-answered; do
  signal=${run%-answered}
  e2e_shell -c "$data"
  e2e_record
  shell_writes "stty -g >$E2E_DIR/before" "$E2E_DIR/before"
  e2e_type "TERM=$term $paytable"
  e2e_keys Enter
  e2e_wait_for "Tax Table List"
  e2e_keys Enter
  e2e_wait_row 25 "←↕→ Move   F10-Process   ESC-Exit"
  # shellcheck disable=SC2086 # one hex byte a word
  if [ "$run" = TSTP-answered ]; then e2e_tmux send-keys -t t -H $answers; fi
  e2e_type Z
  e2e_wait_for "Description: Z"
  e2e_screen >"$E2E_DIR/form"
  pid=$(ps -o pid= --ppid "$(e2e_value pane_pid)" | tr -d ' ')
  [ -n "$pid" ] || e2e_fail "$run: no paytable under the shell"

  kill -s "$signal" "$pid"
  e2e_wait_for "Stopped"
  if [ "$signal" = TSTP ]; then
    [ "$(e2e_value alternate_on)" = 0 ] || e2e_fail "stopped: still on the alternate screen"
    [ "$(e2e_value cursor_flag)" = 1 ] || e2e_fail "stopped: cursor hidden"
    [ "$(e2e_value keypad_cursor_flag)" = 0 ] || e2e_fail "stopped: cursor keys in keypad mode"
    if [ "$run" = TSTP-answered ]; then
      [ "$(last_match $'\e\\[[0-9] q(\e\\[\\?12[hl])?')" = $'\e[4 q\e[?12h' ] ||
        e2e_fail "stopped: the cursor not given back as the terminal answered"
    else
      [ "$(last_match $'\e\\[[0-9] q')" = "$(tput -T "$term" Se)" ] ||
        e2e_fail "stopped: cursor shape not given back with Se"
    fi
    [ "$(last_match $'\e\\[\\?1036[a-z]')" = $'\e[?1036r' ] || e2e_fail "stopped: Alt mode not reset"
    shell_writes "stty -g >$E2E_DIR/stopped" "$E2E_DIR/stopped"
    cmp -s "$E2E_DIR/before" "$E2E_DIR/stopped" ||
      e2e_fail "stopped: settings $(cat "$E2E_DIR/stopped"), not $(cat "$E2E_DIR/before")"
  fi

  e2e_type fg
  e2e_keys Enter
  e2e_wait_until "SIG$signal, fg: the form did not come back whole" screen_is "$E2E_DIR/form"
  e2e_type Y  # no Enter: raw input again
  e2e_wait_for "Description: ZY"
  e2e_keys Escape
  e2e_wait_for "Exit Tables? Y/N"
  e2e_keys y
  shell_writes "echo \$? >$E2E_DIR/status; stty -g >$E2E_DIR/after" "$E2E_DIR/after"
  [ "$(cat "$E2E_DIR/status")" = 0 ] || e2e_fail "SIG$signal: exit status $(cat "$E2E_DIR/status")"
  cmp -s "$E2E_DIR/before" "$E2E_DIR/after" || e2e_fail "SIG$signal: terminal settings changed"
  e2e_stop
  rm -f "$E2E_DIR"/{before,stopped,status,after}
done

e2e_pass
