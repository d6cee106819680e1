#!/usr/bin/env bash
# What a terminal sends of its own reaches no field. Mouse reporting that an earlier program
# left on is switched off; mouse reports in every form, control strings (DCS, APC, PM, SOS)
# and CSI sequences of 8 bits typed into a field are refused with the bell, one each, and
# change nothing, so F10 then saves the table as it was. Usage: reports.sh PAYTABLE SAMPLE-DIR TERM
. "$(dirname "$0")/lib.sh"
paytable=$1 sample=$2 term=$3

e2e_data_copy "$sample"

# Each report as the bytes a terminal sends, in hex.
reports=(
  "1b 5b 4d 20 21 21"                            # X10: a press at column 1, row 1
  "1b 5b 4d 23 35 25"                            # and a release
  "1b 5b 4d 20 c3 a8 21"                         # UTF-8 coordinates (1005)
  "$(printf '\e[<0;10;5M' | od -An -tx1)"        # SGR (1006)
  "$(printf '\e[<0;10;5m' | od -An -tx1)"
  "$(printf '\e[32;10;5M' | od -An -tx1)"        # urxvt (1015)
  "$(printf '\eP1$r0m\e\\' | od -An -tx1)"       # a setting's report
  "$(printf '\e_Gi=1;OK\e\\' | od -An -tx1)"    # an application command (kitty graphics)
  "$(printf '\e^pm\e\\' | od -An -tx1)"          # a privacy message
  "$(printf '\eXsos\e\\' | od -An -tx1)"         # a start of string
  "9b 33 31 4d"                                  # CSI in 8 bits
  "c2 9b 33 31 4d"                               # and in UTF-8
)

e2e_start -c "$data" -e "TERM=$term" -- bash -c \
  "printf '\e[?9h\e[?1000h\e[?1002h\e[?1003h\e[?1005h\e[?1006h'; exec \"\$0\"" "$paytable"
e2e_wait_for "Tax Table List"
for flag in mouse_any_flag mouse_standard_flag mouse_button_flag mouse_all_flag \
  mouse_utf8_flag mouse_sgr_flag; do
  [ "$(e2e_value "$flag")" = 0 ] || e2e_fail "mouse reporting still on (#{$flag})"
done

e2e_keys Enter
e2e_wait_row 25 "←↕→ Move   F10-Process   ESC-Exit"
description=$(e2e_row 8)
bells=$(e2e_bells)
for report in "${reports[@]}"; do
  # shellcheck disable=SC2086 # one hex byte a word
  e2e_tmux send-keys -t t -H $report
  bells=$((bells + 1))
  e2e_wait_bells "$bells"
  [ "$(e2e_row 8)" = "$description" ] || e2e_fail "report $report changed the field: $(e2e_row 8)"
done
e2e_keys F10
e2e_wait_row 25 "←↕→ Move   Enter-Select   ESC-Exit"
cmp -s "$E2E_DIR/before" "$data/QUORBEL.TAX" || e2e_fail "the reports were saved"
[ "$(e2e_bells)" = "$bells" ] || e2e_fail "the bell rang $(e2e_bells) times, not $bells"

e2e_pass
