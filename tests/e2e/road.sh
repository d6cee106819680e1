#!/usr/bin/env bash
# One edit as an operator makes it in a real terminal: choose a table, type into its fields,
# save with F10, leave with ESC and Y; then the file's bytes, read with od and cmp.
# usage: road.sh PAYTABLE SAMPLE-DIR TERM
source "$(dirname "$0")/lib.sh"
paytable=$1 sample=$2 term=$3

e2e_data_copy "$sample"

e2e_start -e "TERM=$term" -- "$paytable" "$data/"
e2e_wait_for "Tax Table List"
e2e_wait_for " 3  01 SINGLE"
e2e_wait_for " 7  -> Add a Table"
e2e_wait_row 25 "←↕→ Move   Enter-Select   ESC-Exit"

e2e_keys Down Down Enter
e2e_wait_for "Taxtable No.  3"
e2e_wait_row 25 "←↕→ Move   F10-Process   ESC-Exit"
e2e_wait_for "Description: 01 SINGLE"
e2e_wait_for "  3)  12250.00       41050.00          960.00        15.00       12250.00"

e2e_keys Enter                       # the description is accepted
e2e_wait_for "Field 1: 4300    "     # the amount's edit text
e2e_keys C-Home
e2e_type 4450
e2e_keys Enter
e2e_wait_for "Field 1:  4450.00"
e2e_keys Enter Enter Enter           # Field 2 to Field 4; then the fixed first lower bound
e2e_wait_for "  1)      0.01        2650.00       0        "  # bracket 1 base tax being edited
e2e_keys Enter Enter                 # base tax and percent of bracket 1
e2e_keys C-Home
e2e_type 2700
e2e_keys Enter                       # bracket 2's lower bound shows twice
e2e_wait_for "  1)      0.01        2700.00            0.00         0.00           0.00"
e2e_wait_for "  2)   2700.00       12250.00       0        "
e2e_keys C-Home
e2e_type 1.5
e2e_keys F10
e2e_wait_for "Tax Table List"
e2e_wait_row 25 "←↕→ Move   Enter-Select   ESC-Exit"

e2e_keys Escape
e2e_wait_for "Exit Tables? Y/N N"
e2e_keys y
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "exit status $status"
e2e_settings_kept

tax="$data/QUORBEL.TAX"
[ "$(stat -c %s "$tax")" = "$(stat -c %s "$E2E_DIR/before")" ] || e2e_fail "the file changed its length"
amount() { od -A n -t f8 -j "$1" -N 8 "$tax" | tr -d ' '; }
record3=$((287 * 2))
[ "$(amount $((record3 + 15)))" = 4450 ] || e2e_fail "Field 1 holds $(amount $((record3 + 15)))"
[ "$(amount $((record3 + 15 + 8 * 7)))" = 2700 ] || e2e_fail "bracket 2's lower bound"
[ "$(amount $((record3 + 15 + 8 * 8)))" = 1.5 ] || e2e_fail "bracket 2's base tax"
# Every byte that differs lies in those three amounts (cmp -l counts from 1).
while read -r offset _ _; do
  o=$((offset - 1 - record3))
  case $o in
    1[5-9] | 2[0-2] | 7[1-9] | 8[0-6]) ;;
    *) e2e_fail "byte $((offset - 1)) changed" ;;
  esac
done < <(cmp -l "$E2E_DIR/before" "$tax" || true)
e2e_pass
