#!/usr/bin/env bash
# Makes the README's pictures from the real program: paytable runs in tmux at 80 x 25 on a copy
# of the sample data, each screen is captured with its colours and drawn with a PC console font
# into doc/*.png.
# usage: scripts/screenshots.sh BUILD
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# No one console font has every glyph of code page 437; these VGA-style ones have them together.
fonts=(/usr/share/consolefonts/{FullGreek-VGA16,Lat15-VGA16,Uni2-VGA16}.psf.gz)
python=/usr/bin/python3

# The packages the pictures need beyond the build's: Debian's Python and its console fonts.
"$root/scripts/deps.sh" screenshots

paytable=$(realpath "$1")/main/paytable
work=$(mktemp -d "${TMPDIR:-/tmp}/screenshots.XXXXXX")
# The server's socket lives in the scratch directory, so that nothing is left behind in tmux's.
tmux_() { tmux -S "$work/tmux" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/data" "$work/empty"
cp "$root/examples/data/QUORBEL.TAX" "$root/examples/data/QUORBEL.CFG" "$work/data/"
chmod u+w "$work/data"/QUORBEL.*

# start DIRECTORY ARGUMENT...: paytable in a fresh session.
start() {
  local dir=$1
  shift
  tmux_ kill-server 2>/dev/null || true
  tmux_ start-server \; set -g status off \; set -g exit-empty off \
    \; new-session -d -s s -x 80 -y 25 -c "$dir" \
    "exec env TERM=tmux-256color LANG=C.UTF-8 $(printf '%q ' "$paytable" "$@")"
}

# wait_for TEXT...: until every TEXT is on the screen.
wait_for() {
  local tries=0
  for text in "$@"; do
    until tmux_ capture-pane -p -t s | grep -qF -- "$text"; do
      tries=$((tries + 1))
      if [ $tries -gt 500 ]; then
        echo "screenshots: \"$text\" did not show; the screen is:" >&2
        tmux_ capture-pane -p -t s >&2
        exit 1
      fi
      sleep 0.02
    done
  done
}

# shoot NAME: the screen as it is now, into doc/NAME.png.
shoot() {
  sleep 0.2  # the frame is whole once the text shows; let the cursor settle too
  tmux_ capture-pane -p -e -N -t s >"$work/$1.txt"
  local cursor=()
  if [ "$(tmux_ display-message -p -t s '#{cursor_flag}')" = 1 ]; then
    cursor=(--cursor "$(tmux_ display-message -p -t s '#{cursor_x},#{cursor_y}')")
  fi
  "$python" "$root/scripts/render_screen.py" "$work/$1.txt" "$root/doc/$1.png" "${fonts[@]}" \
    "${cursor[@]}"
  echo "screenshots: doc/$1.png"
}

mkdir -p "$root/doc"

start "$work/data"
wait_for "Tax Table List" "-> Add a Table" "Enter-Select"
shoot list

tmux_ send-keys -t s Down Down Enter
wait_for "Taxtable No.  3" "Description: 01 SINGLE" "F10-Process" "375700.00"
shoot form

start "$work/empty" data/
wait_for "DATA/QUORBEL.TAX not found" "Input data path:"
tmux_ send-keys -t s -l "C:/srv/quorbel/"
wait_for "C:/srv/quorbel/"
shoot data-directory
