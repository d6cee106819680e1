#!/usr/bin/env bash
# The pop-up list in a real terminal: its frame in border styles 1 and 2 over a window, the bar
# in the swapped colours, and the bar moved by Down, PgDn, Home, End and a typed number.
# usage: poplist.sh TERM_PROBE
source "$(dirname "$0")/lib.sh"
probe=$1
ESC=$'\e'
export LC_ALL=C.UTF-8  # substrings count characters

# The list's frame lies in columns 57 to 77; row N of it as the operator sees it.
list_row() {
  local line
  line=$(e2e_row "$1")
  echo "${line:56:21}"
}
expect_list_row() {
  [ "$(list_row "$1")" = "$2" ] || e2e_fail "list row $1 is \"$(list_row "$1")\", not \"$2\""
}
# The bar is light grey on black over items that are black on light grey.
wait_bar_on() { e2e_wait_for "${ESC}[37m${ESC}[40m$1" -e; }

for style in 1 2; do
  e2e_start -- "$probe" "list-$style"
  e2e_wait_for "Items"
  if [ "$style" = 1 ]; then
    expect_list_row 3 "┌───────────────────┐"
    expect_list_row 4 "│      Items        │"
    expect_list_row 16 "└──────── ▼ ────────┘"
  else
    expect_list_row 3 "╔═══════════════════╗"
    expect_list_row 4 "║      Items        ║"
    expect_list_row 16 "╚════════ ▼ ════════╝"
  fi
  side=$(list_row 4)
  side=${side:0:1}
  wait_bar_on " 1  ITEM ONE       "
  e2e_wait_for "${ESC}[30m${ESC}[47m$side 2  ITEM TWO       $side" -e

  e2e_keys Down
  wait_bar_on " 2  ITEM TWO       "
  e2e_keys PgDn
  wait_bar_on "12  ITEM TWELVE    "
  expect_list_row 6 "$side 3  ITEM THREE     $side"
  expect_list_row 5 "$side──────── ▲ ────────$side"
  e2e_keys Home
  wait_bar_on " 1  ITEM ONE       "
  e2e_keys End
  wait_bar_on "12  ITEM TWELVE    "
  bottom=$(list_row 16)
  [ "${bottom:9:3}" = "───" ] || e2e_fail "bottom mark not replaced: $bottom"
  e2e_type 5
  e2e_keys Enter
  e2e_wait_row 24 "chose 5"
  sleep 0.1
  e2e_keys Escape
  status=$(e2e_wait_exit)
  [ "$status" = 0 ] || e2e_fail "style $style: exit status $status"
  e2e_stop
done
e2e_pass
