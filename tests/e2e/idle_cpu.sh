#!/usr/bin/env bash
# Waiting for a key costs no CPU: the program sleeps in the kernel, also with half a key
# sequence pending and with the terminal too small. Usage: idle_cpu.sh PROBE
. "$(dirname "$0")/lib.sh"
probe=$1

# CPU clock ticks (1/100 s) the program may use over two seconds of waiting.
allowed=2

expect_idle() {
  local what=$1 pid before used
  pid=$(e2e_pid)
  before=$(e2e_cpu_ticks "$pid")
  sleep 2
  used=$(($(e2e_cpu_ticks "$pid") - before))
  [ "$used" -le "$allowed" ] || e2e_fail "$what: $used ticks of CPU in 2 s of waiting"
}

e2e_start -e TERM=xterm-256color -- "$probe" edit
e2e_wait_row 25 "bells 0 cues 0"
expect_idle "in a field"

e2e_type $'\e['  # an unfinished sequence: one key after the ESC delay, then waiting again
e2e_wait_row 25 "bells 1 cues 0"
expect_idle "after an unfinished sequence"

e2e_tmux resize-window -t t -x 80 -y 24
e2e_wait_for "needs 80 columns and 25 rows"
expect_idle "with the terminal too small"

e2e_pass
