# Shell functions for the terminal tests, sourced by each test script.
#
# Each test runs its program in a tmux server of its own (its socket in the test's scratch
# directory, no config file, no status line), so tests can run in parallel; the server is
# killed and its socket removed when the script ends.
# The screen is read back as an operator would see it and polled until the expected text shows
# or a deadline passes; nothing waits a fixed time for the program.
#
#   e2e_start [-x COLS] [-y ROWS] [-c DIR] [-e NAME=VALUE]... [-i SIGNAL]... [-w] -- COMMAND...
#       starts COMMAND in session "t", 80 x 25 unless told, in directory DIR (default: the
#       current one). -e sets the environment of the command only (TERM among it); -i starts it
#       with SIGNAL ignored, as nohup does. The terminal settings are saved (stty -g) before and
#       after the command, and its exit status is kept. With -w the command waits for e2e_go,
#       so that what must watch it from its first byte (e2e_record) can be set up first.
#   e2e_shell [-c DIR]      starts an interactive bash with job control in session "t", 80 x 25,
#                           with the prompt "$ ", for commands typed into it
#   e2e_go                  lets the command of e2e_start -w begin
#   e2e_stop                ends the session, so that e2e_start can run another command
#   e2e_pid                 the process id of the command (once it runs)
#   e2e_wait_gone PID       waits until process PID has ended
#   e2e_cpu_ticks PID       the CPU time process PID has used, in clock ticks
#   e2e_record              from now on keeps everything the program writes
#   e2e_output              what e2e_record kept
#   e2e_keys KEY...         tmux send-keys (key names such as Enter, F1, C-Home, M-x)
#   e2e_type TEXT           types TEXT literally
#   e2e_screen [-e]         the pane's text (-e: with its colours as SGR sequences)
#   e2e_row N               row N (1-based) of the pane
#   e2e_value FORMAT        a tmux format of the pane, e.g. e2e_value cursor_x
#   e2e_wait_for TEXT [-e]  waits until TEXT is on the screen
#   e2e_wait_row N TEXT     waits until row N is exactly TEXT (trailing blanks ignored)
#   e2e_wait_value FORMAT VALUE
#   e2e_poll COMMAND...     runs COMMAND until it succeeds; returns 1 at the deadline
#   e2e_wait_until WHAT COMMAND...   waits until COMMAND succeeds; WHAT names it in a failure
#   e2e_wait_exit           waits for the command to end; prints its exit status
#   e2e_bells               how many times the terminal bell rang (an alert-bell hook counts)
#   e2e_wait_bells N        waits until the bell has rung N times in all
#   e2e_settings_kept       fails unless the terminal settings after the command equal those
#                           before it
#   e2e_pass / e2e_fail MESSAGE
#
# E2E_TIMEOUT (seconds, default 20) bounds every wait; the sanitizer build is slow to start.
# E2E_DIR is a scratch directory of the test's own, removed at the end.
set -euo pipefail

E2E_TIMEOUT=${E2E_TIMEOUT:-20}
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
E2E_SOCKET=$E2E_DIR/tmux
E2E_TEST=$(basename "$0" .sh)

# ncurses keeps its memory to the end; the leak checker would only report that.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

e2e_tmux() { tmux -S "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL ($E2E_TEST): $*" >&2
  if e2e_tmux has-session -t t 2>/dev/null; then
    echo "--- screen ---" >&2
    e2e_tmux capture-pane -p -t t:0 >&2 || true
    echo "--------------" >&2
  fi
  exit 1
}

e2e_pass() { echo "PASS ($E2E_TEST)${1:+: $1}"; }

# Seconds since the epoch, with fractions, for deadlines.
e2e_now() { date +%s.%N; }
e2e_before() { awk -v now="$(e2e_now)" -v end="$1" 'BEGIN { exit !(now < end) }'; }
e2e_deadline() { awk -v now="$(e2e_now)" -v t="$E2E_TIMEOUT" 'BEGIN { printf "%.3f", now + t }'; }

e2e_start() {
  local width=80 height=25 dir=$PWD go=1 env=() ignore=
  while [ $# -gt 0 ]; do
    case $1 in
      -x) width=$2; shift 2 ;;
      -y) height=$2; shift 2 ;;
      -c) dir=$2; shift 2 ;;
      -e) env+=("$2"); shift 2 ;;
      -i) ignore="$ignore $2"; shift 2 ;;
      -w) go=0; shift ;;
      --) shift; break ;;
      *) e2e_fail "e2e_start: unknown option $1" ;;
    esac
  done
  : >"$E2E_DIR/bells"
  {
    echo 'echo $$ >"$1/shell"'
    echo 'read -r _ <"$1/go"'
    echo 'stty -g >"$1/settings-before"'
    if [ -n "$ignore" ]; then echo "trap '' $ignore"; fi
    # The command's own process writes its id, then becomes the command.
    printf '%q ' bash -c 'echo $$ >"$0/pid"; exec "$@"' "$E2E_DIR" env \
      "ASAN_OPTIONS=$ASAN_OPTIONS" "${env[@]}" "$@"
    echo
    echo 'echo $? >"$1/status"'
    echo 'stty -g >"$1/settings-after"'
    echo 'exec sleep 1000000'
  } >"$E2E_DIR/run.sh"
  mkfifo "$E2E_DIR/go"
  e2e_tmux start-server \; set -g status off \; set -g remain-on-exit on \
    \; set -g exit-empty off \; set -g bell-action any \; set -g monitor-bell on \
    \; set-hook -g alert-bell "run-shell 'echo bell >>$E2E_DIR/bells'" \
    \; new-session -d -s t -x "$width" -y "$height" -c "$dir" "bash $E2E_DIR/run.sh $E2E_DIR"
  if [ "$go" = 1 ]; then e2e_go; fi
}

e2e_shell() {
  local dir=$PWD
  if [ "${1:-}" = -c ]; then dir=$2; fi
  local shell
  shell=$(printf '%q ' env -i "PATH=$PATH" "HOME=$E2E_DIR" TERM=tmux-256color LANG=C.UTF-8 \
    "ASAN_OPTIONS=$ASAN_OPTIONS" 'PS1=$ ' HISTFILE=/dev/null bash --norc --noprofile -i)
  e2e_tmux start-server \; set -g status off \; set -g remain-on-exit on \
    \; set -g exit-empty off \; new-session -d -s t -x 80 -y 25 -c "$dir" "$shell"
  e2e_wait_for '$'
}

e2e_go() { echo go >"$E2E_DIR/go"; }

e2e_stop() {
  e2e_tmux kill-session -t t 2>/dev/null || true
  # A pane's shell that ignored SIGHUP outlives a pane killed under it, in its closing sleep.
  if [ -s "$E2E_DIR/shell" ]; then kill -KILL "$(cat "$E2E_DIR/shell")" 2>/dev/null || true; fi
  rm -f "$E2E_DIR"/{go,pid,shell,status,settings-before,settings-after,output}
}

e2e_pid() {
  e2e_poll test -s "$E2E_DIR/pid" || e2e_fail "the command did not start"
  cat "$E2E_DIR/pid"
}

e2e_wait_gone() {
  local end
  end=$(e2e_deadline)
  while e2e_before "$end"; do
    if [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f1)" = Z ]; then
      return 0
    fi
    sleep 0.02
  done
  e2e_fail "process $1 is still running"
}

# utime + stime, fields 14 and 15 of /proc/PID/stat (12 and 13 after the name).
e2e_cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

e2e_record() {
  : >"$E2E_DIR/output"
  e2e_tmux pipe-pane -o -t t:0 "cat >>$E2E_DIR/output"
}
e2e_output() { cat "$E2E_DIR/output"; }

# A copy of the sample data in $E2E_DIR/data (the variable data names it), and the tax file as
# it was in $E2E_DIR/before.
e2e_data_copy() {
  data="$E2E_DIR/data"
  mkdir -p "$data"
  cp "$1/QUORBEL.TAX" "$1/QUORBEL.CFG" "$data/"
  cp "$data/QUORBEL.TAX" "$E2E_DIR/before"
}

e2e_keys() { e2e_tmux send-keys -t t:0 "$@"; }
e2e_type() { e2e_tmux send-keys -t t:0 -l "$1"; }

e2e_screen() {
  if [ "${1:-}" = -e ]; then
    e2e_tmux capture-pane -p -e -N -t t:0  # -N: blanks drawn by erasing count too
  else
    e2e_tmux capture-pane -p -t t:0
  fi
}

e2e_row() { e2e_screen | sed -n "${1}p"; }
e2e_value() { e2e_tmux display-message -p -t t:0 "#{$1}"; }

# Runs COMMAND until it succeeds or the deadline passes; fails (returns 1) at the deadline.
e2e_poll() {
  local end
  end=$(e2e_deadline)
  while e2e_before "$end"; do
    if "$@"; then return 0; fi
    sleep 0.02
  done
  return 1
}

e2e_screen_has() { e2e_screen "${2:-}" | grep -qF -- "$1"; }
e2e_row_is() { [ "$(e2e_row "$1" | sed 's/ *$//')" = "$2" ]; }
e2e_value_is() { [ "$(e2e_value "$1")" = "$2" ]; }

e2e_wait_for() { e2e_poll e2e_screen_has "$1" "${2:-}" || e2e_fail "\"$1\" did not show"; }

e2e_wait_row() {
  e2e_poll e2e_row_is "$1" "$2" || e2e_fail "row $1 is not \"$2\" but \"$(e2e_row "$1")\""
}

e2e_wait_value() {
  e2e_poll e2e_value_is "$1" "$2" ||
    e2e_fail "#{$1} is \"$(e2e_value "$1")\", not \"$2\""
}

e2e_wait_until() {
  local what=$1
  shift
  e2e_poll "$@" || e2e_fail "$what"
}

e2e_wait_exit() {
  e2e_poll test -s "$E2E_DIR/status" || e2e_fail "the program did not end"
  cat "$E2E_DIR/status"
}

e2e_bells() { wc -l <"$E2E_DIR/bells" | tr -d ' '; }

e2e_bells_reach() { [ "$(e2e_bells)" -ge "$1" ]; }
e2e_wait_bells() {
  e2e_poll e2e_bells_reach "$1" || e2e_fail "the terminal bell rang $(e2e_bells) times, not $1"
}

e2e_settings_kept() {
  # The shell writes them just after the status: wait for them as for the status.
  e2e_poll test -s "$E2E_DIR/settings-after" || e2e_fail "no terminal settings after the program"
  cmp -s "$E2E_DIR/settings-before" "$E2E_DIR/settings-after" ||
    e2e_fail "terminal settings changed: $(cat "$E2E_DIR/settings-before") -> $(cat "$E2E_DIR/settings-after")"
}
