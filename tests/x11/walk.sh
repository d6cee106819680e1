#!/usr/bin/env bash
# paytable in a real terminal emulator on an X server of its own (Xvfb), typed at with real key
# events (xdotool through XTEST, which xterm does not ignore as it does synthetic ones). A walk
# through the list and the fields with every key family saves table 3; the saved file must be
# exactly what the keys meant, and after the end the terminal's modes and cursor style (as it
# answers DECRQM and DECRQSS) and its settings (stty -g) must be as before. Screenshots of the
# list, the form and the exit question are kept in SHOTS-DIR for a person to look at.
# Usage: walk.sh TERMINAL PAYTABLE SAMPLE-DIR SHOTS-DIR
#   TERMINAL: xterm, urxvt, lxterminal (VTE), kitty or alacritty (these two on Mesa's renderer);
#   xterm-underline is xterm with an operator's own cursor, an underline (its resource) that the
#   shell set blinking (mode 12), which the end must give back as the terminal answered it
set -euo pipefail
terminal=$1 paytable=$(realpath "$2") sample=$(realpath "$3") shots=$4
here=$(cd "$(dirname "$0")" && pwd)
TIMEOUT=${X11_TIMEOUT:-30}
dir=$(mktemp -d "${TMPDIR:-/tmp}/x11.XXXXXX")
pids=()
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "FAIL (x11 $terminal): $*" >&2
  exit 1
}

# Runs COMMAND until it succeeds; fails with WHAT when TIMEOUT seconds have passed.
wait_until() {
  local what=$1 end=$((SECONDS + TIMEOUT))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || fail "$what"
    sleep 0.02
  done
}

program=${terminal%-underline}
for tool in Xvfb xdotool import perl "$program"; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh terminals)"
done

# The X server, on the first free display it finds.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
wait_until "Xvfb did not start" test -s "$dir/display"
export DISPLAY=":$(cat "$dir/display")"

data="$dir/data"
mkdir "$data"
cp "$sample/QUORBEL.TAX" "$sample/QUORBEL.CFG" "$data/"
inside=(bash "$here/inside.sh" "$dir" "$paytable" "$data")
font="DejaVu Sans Mono"
case $terminal in
  xterm)
    class=XTerm
    xterm -geometry 80x25 -fa "$font" -fs 11 -e "${inside[@]}" &
    ;;
  xterm-underline)
    class=XTerm
    xterm -geometry 80x25 -fa "$font" -fs 11 -xrm 'XTerm*cursorUnderLine: true' \
      -e "${inside[@]}" '\e[?12h' &
    ;;
  urxvt)
    class=URxvt
    urxvt -geometry 80x25 -fn "xft:$font:size=11" -e "${inside[@]}" &
    ;;
  lxterminal)
    # A configuration of its own: F10 reaches the program instead of opening the menu bar.
    class=Lxterminal
    export XDG_CONFIG_HOME="$dir/config" NO_AT_BRIDGE=1
    mkdir -p "$XDG_CONFIG_HOME/lxterminal"
    printf '[general]\nfontname=%s 11\ndisablef10=true\n' "$font" \
      >"$XDG_CONFIG_HOME/lxterminal/lxterminal.conf"
    lxterminal --no-remote --geometry=80x25 -e "$(printf '%q ' "${inside[@]}")" 2>"$dir/lxterminal.log" &
    ;;
  kitty)
    class=kitty
    export XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
    kitty --config NONE -o initial_window_width=80c -o initial_window_height=25c \
      -o "font_family=$font" -o font_size=11 -o remember_window_size=no \
      "${inside[@]}" 2>"$dir/kitty.log" &
    ;;
  alacritty)
    class=Alacritty
    export XDG_CONFIG_HOME="$dir/config"
    alacritty -o window.dimensions.columns=80 -o window.dimensions.lines=25 \
      -o "font.normal.family=$font" -o font.size=11 -e "${inside[@]}" 2>"$dir/alacritty.log" &
    ;;
  *) fail "unknown terminal" ;;
esac
pids+=($!)
wait_until "paytable did not start in $terminal" test -s "$dir/pid"
pid=$(cat "$dir/pid")
tty=$(readlink "/proc/$pid/fd/0") || fail "paytable ended at once: status $(cat "$dir/status" 2>/dev/null)"

# Bytes the program has read; whether it waits for a key with nothing left to read.
read_bytes() { awk '$1 == "rchar:" { print $2 }' "/proc/$pid/io" 2>/dev/null; }
read_since() {
  local now
  now=$(read_bytes)
  [ -z "$now" ] || [ "$now" -gt "$1" ]  # more, or the program has ended
}
queued() {
  perl -e 'open(my $t, "<", $ARGV[0]) or exit 2; my $n = pack("i", 0);
    ioctl($t, 0x541B, $n) or exit 2; print unpack("i", $n)' "$tty"
}
in_poll() {
  case "$(cat "/proc/$pid/wchan" 2>/dev/null)" in *poll*) return 0 ;; esac
  # Where the kernel hides wchan: the system call it sleeps in (poll or ppoll on x86-64 and arm64).
  case "$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null)" in 7 | 271 | 73) return 0 ;; esac
  return 1
}
waiting() { in_poll && [ "$(queued)" = 0 ]; }
# Waiting, and still waiting a while later: past the ESC delay, and with the frame drawn.
settled() {
  waiting || return 1
  local before
  before=$(read_bytes)
  sleep 0.06
  waiting && [ "$(read_bytes)" = "$before" ]
}

wait_until "paytable did not come to wait for a key" settled
window=$(xdotool search --sync --onlyvisible --class "$class" | head -n 1)
xdotool windowfocus --sync "$window" mousemove --window "$window" 20 20

# Presses each key (xdotool names) and waits until paytable has read it and acted on it.
press() {
  local key before
  for key in "$@"; do
    before=$(read_bytes)
    xdotool key --clearmodifiers "$key"
    wait_until "paytable did not read $key" read_since "$before"
    [ -e "/proc/$pid" ] || return 0  # the last key ended it
    wait_until "paytable did not settle after $key" settled
  done
}

screenshot() {
  mkdir -p "$shots"
  sleep 0.2  # the terminal draws what it has read
  import -window "$window" "$shots/$1.png"
}

screenshot list
# The list: every movement key, ending on table 3.
press Next Prior End Home Down Down Up Down Return
screenshot form
# Description "01 SINGLE": Ctrl-Backspace blanks through the cursor, 7 overwrites -> "7  SINGLE".
press Right ctrl+BackSpace Home 7 Tab
# Field 1, 4300: Ctrl-Home blanks it, Left and Del take the last 0 back -> 4450.
press ctrl+Home 4 4 5 0 0 Left Delete Down
# Field 2, 0: Ins inserts "12" before the 0 -> 120. Shift-Tab goes on to Field 3.
press Insert 1 2 Insert shift+Tab
# Field 3, 0: End, 5, Home, 2 -> 25. PgDn to Field 4, PgUp on to bracket 1's base tax, Up back.
press End 5 Home 2 Next Prior Up
# Field 4, 0: Ctrl-End blanks it -> 9. F10 saves the table.
press ctrl+End 9 F10
press Escape
screenshot question
press y
wait_until "paytable did not end" test -s "$dir/done"

[ "$(cat "$dir/status")" = 0 ] || fail "exit status $(cat "$dir/status")"
cmp -s "$dir/stty-before" "$dir/stty-after" ||
  fail "terminal settings changed: $(cat "$dir/stty-before") -> $(cat "$dir/stty-after")"
cmp -s "$dir/modes-before" "$dir/modes-after" ||
  fail "terminal modes changed: $(cat "$dir/modes-before") -> $(cat "$dir/modes-after")"
case $terminal in
  xterm*)
    grep -qF '$r' "$dir/modes-before" || fail "xterm did not report its cursor style"
    grep -qF '12;' "$dir/modes-before" || fail "xterm did not report its modes"
    ;;
esac
if [ "$terminal" = xterm-underline ]; then
  # xterm counts mode 12 in the style it reports: a blinking underline.
  grep -qF '1$r3 q' "$dir/modes-before" || fail "xterm's cursor is no blinking underline: $(cat "$dir/modes-before")"
  grep -qF '[?12;1$y' "$dir/modes-before" || fail "xterm's cursor does not blink: $(cat "$dir/modes-before")"
fi

# The file as the keys meant it: table 3 with its description and four header amounts as
# typed, every other byte as it was.
mkdir "$dir/expected"
cp "$sample/QUORBEL.TAX" "$sample/QUORBEL.CFG" "$dir/expected/"
"$paytable" --export "$dir/expected" |
  awk -F, -v OFS=, 'NR == 4 { $2 = "\"7  SINGLE      \""; $3 = 4450; $4 = 120; $5 = 25; $6 = 9 } 1' \
    >"$dir/expected.csv"
"$paytable" --import "$dir/expected.csv" "$dir/expected" 2>/dev/null
cmp "$dir/expected/QUORBEL.TAX" "$data/QUORBEL.TAX" >&2 || fail "the saved file is not what the keys meant"

echo "PASS (x11 $terminal): screenshots in $shots; the terminal answered, before and after:"
cat "$dir/modes-after"
