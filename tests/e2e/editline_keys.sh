#!/usr/bin/env bash
# The line editor on the real terminal: every key that ends a field gives its exit code, keys
# it cannot use ring the bell and change nothing, the editing keys act, and the field and the
# glyphs look right; where the tty's erase character is ^H, ^H is Backspace.
# Usage: editline_keys.sh PROBE TERM
. "$(dirname "$0")/lib.sh"
probe=$1 term=$2
E2E_TEST="editline_keys $term"

e2e_start -e "TERM=$term" -- "$probe" edit
edits=0

# Sends the keys of one edit and checks the result line the probe writes after it.
expect_edit() {
  local exit=$1 buffer=$2
  shift 2
  e2e_keys "$@"
  edits=$((edits + 1))
  e2e_wait_row 7 "#$edits exit=$exit [$buffer]"
}

e2e_wait_row 3 "glyphs   ←↕→►◄▲▼─"
# The field of attribute 7 is edited black on light grey.
e2e_wait_for $'\e[30m\e[47mABCDE     ' -e

# A tone cue rings the terminal bell.
expect_edit 1 "TONE      " C-Home T O N E Enter
e2e_wait_row 25 "bells 0 cues 1"
e2e_wait_bells 1

# ExitKeyTable entries 0 to 20. Escape's result comes after the ESC delay, before the next key.
expect_edit 0 "ABCDE     " Escape
exit_keys=(Enter C-j Tab BTab Up Down PPage NPage C-g C-a F1 F2 F3 F4 F5 F6 F7 F8 F9 F10)
for index in "${!exit_keys[@]}"; do
  expect_edit $((index + 1)) "ABCDE     " "${exit_keys[$index]}"
done

# Keys that end no edit: the bell, and the edit goes on with nothing typed or lost.
bells=0
for key in S-F1 C-F5 M-F10 F11 M-x C-c C-z C-'\'; do
  e2e_keys "$key"
  bells=$((bells + 1))
  e2e_wait_row 25 "bells $bells cues 1"
done
e2e_wait_bells 2  # and the terminal itself rang
expect_edit 1 "ABCDE     " Enter

# Editing keys. This terminal's backspace key sends DEL (kbs), so C-h is Ctrl-Backspace.
expect_edit 1 "ABCD      " End BSpace Enter
expect_edit 1 "   DE     " Right Right C-h Enter
expect_edit 1 "XBCDE     " End Home X Enter
expect_edit 1 "ABCDEX    " End X Enter
expect_edit 1 "AXCDE     " Right Right Left X Enter
expect_edit 1 "XABCDE    " IC X Enter
expect_edit 1 "BCDE      " DC Enter
expect_edit 1 "Z         " Right C-Home Z Enter
expect_edit 1 "AB        " Right Right C-End Enter
e2e_stop

# Terminals that send ^H for Backspace set the tty's erase character to it: then ^H is
# Backspace, and DEL, whatever kbs says, Ctrl-Backspace.
e2e_start -e "TERM=$term" -- bash -c 'stty erase ^H && exec "$0" edit' "$probe"
edits=0
e2e_wait_row 3 "glyphs   ←↕→►◄▲▼─"
expect_edit 1 "ABCD      " End C-h Enter
expect_edit 1 "   DE     " Right Right BSpace Enter

e2e_pass
