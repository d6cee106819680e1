#!/usr/bin/env bash
# In a terminal of 80 x 24, the size most terminals open with, the screen shows its rows 2 to
# 25, since the program never writes row 1: the list, a form being edited, the exit question
# and the data-directory window are row for row, colours included, rows 2 to 25 of the same
# screens at 80 x 25, with the cursor on its field; and a resize between the two sizes in the
# middle of an edit goes on where it was. Usage: short_terminal.sh PAYTABLE SAMPLE-DIR TERM
. "$(dirname "$0")/lib.sh"
paytable=$1 sample=$2 term=$3

e2e_data_copy "$sample"

cursor() { echo "$(e2e_value cursor_x) $(e2e_value cursor_y) $(e2e_value cursor_flag)"; }

# The screen from its row 2 on, with colours, once it stays as it is, and the cursor:
# NAME.ROWS and NAME.ROWS.cursor. Capturing from row 2 starts both sizes' colours afresh there.
capture() {
  local file="$E2E_DIR/$1.$rows" last=
  rows_shown >"$file"
  until [ "$last" = "$(cat "$file")" ]; do
    last=$(cat "$file")
    sleep 0.1
    rows_shown >"$file"
  done
  cursor >"$file.cursor"
}
rows_shown() { e2e_tmux capture-pane -p -e -N -t t -S $((rows - 24)); }

screens() {
  rows=$1
  e2e_start -x 80 -y "$rows" -c "$data" -e "TERM=$term" -- "$paytable"
  e2e_wait_for "Move   Enter-Select   ESC-Exit"
  capture list
  e2e_keys Enter
  e2e_wait_for "Move   F10-Process   ESC-Exit"
  e2e_type AB
  e2e_wait_for "Description: AB"
  capture form
  e2e_keys Escape
  e2e_wait_for "Exit Tables? Y/N"
  capture question
  e2e_keys y
  [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "$rows rows: the program did not end normally"
  e2e_stop
  e2e_start -x 80 -y "$rows" -c "$E2E_DIR" -e "TERM=$term" -- "$paytable" none/
  e2e_wait_for "NONE/QUORBEL.TAX not found"
  e2e_type x
  e2e_wait_for "Input data path: x"
  capture dialog
  e2e_stop
}

screens 25
screens 24
for screen in list form question dialog; do
  cmp -s "$E2E_DIR/$screen.25" "$E2E_DIR/$screen.24" ||
    e2e_fail "the $screen at 80 x 24 is not rows 2 to 25 of it at 80 x 25:
$(diff "$E2E_DIR/$screen.25" "$E2E_DIR/$screen.24" | head -20)"
  [ "$(wc -l <"$E2E_DIR/$screen.24")" = 24 ] || e2e_fail "the $screen at 80 x 24 is not 24 rows"
  # Where a hidden cursor stands does not count.
  read -r x y shown <"$E2E_DIR/$screen.25.cursor"
  read -r x24 y24 shown24 <"$E2E_DIR/$screen.24.cursor"
  [ "$shown24" = "$shown" ] || e2e_fail "the $screen's cursor at 80 x 24: shown $shown24"
  [ "$shown" = 0 ] || [ "$x24 $y24" = "$x $((y - 1))" ] ||
    e2e_fail "the $screen's cursor at 80 x 24 on $x24 $y24, not $x $((y - 1))"
done

# Resized in the middle of an edit, to 25 rows and back: each key lands where it should.
e2e_start -x 80 -y 24 -c "$data" -e "TERM=$term" -- "$paytable"
e2e_wait_for "Tax Table List"
e2e_keys Enter
e2e_wait_for "Move   F10-Process   ESC-Exit"
e2e_type A
e2e_wait_row 7 "  ║ Description: ATATE FLAT RATE     Field 3:     0.00    Field 4:     0.00  ║"
e2e_tmux resize-window -t t -x 80 -y 25
e2e_wait_row 8 "  ║ Description: ATATE FLAT RATE     Field 3:     0.00    Field 4:     0.00  ║"
e2e_wait_value cursor_y 7
e2e_type B
e2e_wait_for "Description: ABATE"
e2e_tmux resize-window -t t -x 80 -y 24
e2e_wait_row 7 "  ║ Description: ABATE FLAT RATE     Field 3:     0.00    Field 4:     0.00  ║"
e2e_wait_value cursor_y 6
[ "$(e2e_value cursor_x)" = 19 ] || e2e_fail "after the resizes the cursor is not on the field"
e2e_type C
e2e_keys F10
e2e_wait_for "Move   Enter-Select   ESC-Exit"
[ "$(head -c 15 "$data/QUORBEL.TAX")" = "ABCTE FLAT RATE" ] ||
  e2e_fail "saved as \"$(head -c 15 "$data/QUORBEL.TAX")\""

e2e_pass
