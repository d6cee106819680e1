#!/usr/bin/env bash
# A terminal test leaves nothing behind, whether it passes or fails: its tmux server has ended,
# the server's socket and the scratch directory are gone, and tmux's own socket directory got
# nothing.
# usage: cleanup.sh
set -euo pipefail
lib="$(dirname "$0")/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-cleanup.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL (cleanup): $*" >&2
  exit 1
}

# A test script that starts a server, notes what it made, and ends as told.
cat >"$work/test.sh" <<'SCRIPT'
source "$1"
e2e_start -- sleep 1000
e2e_wait_for ""
echo "$(e2e_value pid) $E2E_SOCKET $E2E_DIR" >"$2"
if [ "$3" = fail ]; then e2e_fail "failing on purpose"; fi
e2e_pass
SCRIPT

for ending in pass fail; do
  mkdir -p "$work/tmux-dir"
  status=0
  TMUX_TMPDIR="$work/tmux-dir" bash "$work/test.sh" "$lib" "$work/made" "$ending" \
    >"$work/log" 2>&1 || status=$?
  [ "$ending" = pass ] && [ $status -ne 0 ] && fail "the passing script failed: $(cat "$work/log")"
  [ "$ending" = fail ] && [ $status -eq 0 ] && fail "the failing script passed"
  read -r server socket dir <"$work/made"
  for _ in $(seq 100); do
    [ -e "/proc/$server" ] || break
    sleep 0.05
  done
  [ ! -e "/proc/$server" ] || fail "$ending: the tmux server $server still runs"
  [ ! -e "$socket" ] || fail "$ending: the socket $socket is left"
  [ ! -e "$dir" ] || fail "$ending: the scratch directory $dir is left"
  [ -z "$(ls -A "$work/tmux-dir")" ] || fail "$ending: left in tmux's directory: $(ls -A "$work/tmux-dir")"
done
echo "PASS (cleanup)"
