#!/usr/bin/env bash
# The cursor on the real terminal: on the field's cell, on the last column when it stands just
# past a field that ends in column 80, an underline in overwrite mode and a block in insert
# mode, set with the entry's Ss, or with DECSCUSR where the terminal obeys it without saying so
# (rxvt-unicode). At the end the shape is given back with the entry's Se, or DECSCUSR's default.
# Usage: cursor.sh PROBE
. "$(dirname "$0")/lib.sh"
probe=$1

# The last DECSCUSR shape the program sent is SHAPE.
shape_is() { [ "$(e2e_output | grep -aoE $'\e\\[[0-9] q' | tail -n 1)" = $'\e['"$1 q" ]; }

for case in "xterm-256color 2" "rxvt-unicode-256color 0"; do
  read -r term reset <<<"$case"
  E2E_TEST="cursor $term"
  e2e_start -w -e "TERM=$term" -- "$probe" edit-right
  e2e_record
  e2e_go
  e2e_wait_row 25 "bells 0 cues 0"

  e2e_wait_value cursor_flag 1
  [ "$(e2e_value cursor_x),$(e2e_value cursor_y)" = "70,4" ] || e2e_fail "cursor not on the field"
  e2e_wait_until "no underline cursor in overwrite mode" shape_is 3

  e2e_type KLMNOPQRST  # the field is full: the cursor stands just right of column 80
  e2e_wait_row 5 "field$(printf '%65s' '')KLMNOPQRST"
  e2e_wait_value cursor_x 79
  e2e_keys IC
  e2e_wait_until "no block cursor in insert mode" shape_is 1
  e2e_keys IC
  e2e_wait_until "no underline cursor back in overwrite mode" shape_is 3
  [ "$(e2e_value cursor_flag)" = 1 ] || e2e_fail "cursor hidden"
  e2e_keys Enter
  e2e_wait_row 7 "#1 exit=1 [KLMNOPQRST]"

  e2e_keys C-Home
  e2e_type QUIT
  e2e_keys Enter
  [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "the probe did not end normally"
  e2e_wait_until "the shape not given back with ESC [ $reset SP q" shape_is "$reset"
  e2e_stop
done

e2e_pass
