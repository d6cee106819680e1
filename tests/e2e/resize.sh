#!/usr/bin/env bash
# The screen in terminals of other sizes: centred in a larger one; in a smaller one a notice
# that says what is needed, keys ignored, and everything back as it was once it is large
# enough. One row short, the screen's rows 2 to 25 show while its row 1 is blank, and the
# notice while it is not. Usage: resize.sh PROBE
. "$(dirname "$0")/lib.sh"
probe=$1

e2e_start -x 80 -y 24 -e TERM=tmux-256color -- "$probe" edit
e2e_wait_row 12 "        paytable needs 80 columns and 25 rows; the terminal has 80 x 24"
e2e_keys X Enter  # nothing may happen unseen

e2e_tmux resize-window -t t -x 80 -y 25
e2e_wait_row 5 "field    ABCDE"
e2e_wait_row 25 "bells 0 cues 0"
[ -z "$(e2e_row 7)" ] || e2e_fail "keys typed while the notice showed were acted on"
e2e_keys Right Y Enter
e2e_wait_row 7 "#1 exit=1 [AYCDE     ]"

e2e_tmux resize-window -t t -x 100 -y 31
e2e_wait_row 4 "          term_probe pid $(e2e_pid)"
e2e_wait_row 10 "          #1 exit=1 [AYCDE     ]"
[ "$(e2e_value cursor_x),$(e2e_value cursor_y)" = "19,7" ] || e2e_fail "cursor not on the field"

e2e_tmux resize-window -t t -x 79 -y 31
e2e_wait_for "the terminal has 79 x 31"
e2e_tmux resize-window -t t -x 80 -y 25
e2e_wait_row 7 "#1 exit=1 [AYCDE     ]"
e2e_wait_row 5 "field    ABCDE"
e2e_keys Enter
e2e_wait_row 7 "#2 exit=1 [ABCDE     ]"
e2e_stop

# Keys typed while the notice shows may still be unread when the window grows: held with SIGSTOP
# while they are typed and the window resized, the probe finds both waiting when it goes on.
queued() { perl -e 'open(my $t, "<", $ARGV[0]) or exit 1; my $n = pack("i", 0);
  ioctl($t, 0x541B, $n) or exit 1; exit(unpack("i", $n) == $ARGV[1] ? 0 : 1)' "$(e2e_value pane_tty)" "$1"; }
e2e_start -x 80 -y 24 -e TERM=tmux-256color -- "$probe" edit
e2e_wait_row 12 "        paytable needs 80 columns and 25 rows; the terminal has 80 x 24"
pid=$(e2e_pid)
kill -STOP "$pid"
e2e_keys X Enter
e2e_wait_until "the keys did not reach the terminal" queued 2  # FIONREAD: X and CR
e2e_tmux resize-window -t t -x 80 -y 25
kill -CONT "$pid"
e2e_wait_row 5 "field    ABCDE"
e2e_keys Right Y Enter
e2e_wait_row 7 "#1 exit=1 [AYCDE     ]"
e2e_stop

e2e_start -x 80 -y 24 -e TERM=tmux-256color -- "$probe" edit-row-2
e2e_wait_row 2 "glyphs   ←↕→►◄▲▼─"
e2e_wait_row 24 "bells 0 cues 0"
e2e_wait_value cursor_y 3
e2e_keys C-Home
e2e_type TOP
e2e_keys Enter
e2e_wait_row 12 "        paytable needs 80 columns and 25 rows; the terminal has 80 x 24"
e2e_keys X Enter  # nothing may happen unseen
e2e_tmux resize-window -t t -x 80 -y 25
e2e_wait_row 1 "row 1"
e2e_wait_row 7 "#1 exit=1 [TOP       ]"
e2e_keys C-Home
e2e_type UNTOP
e2e_keys Enter
e2e_wait_row 7 "#2 exit=1 [UNTOP     ]"
e2e_tmux resize-window -t t -x 80 -y 24
e2e_wait_row 6 "#2 exit=1 [UNTOP     ]"
e2e_keys Right Y Enter
e2e_wait_row 6 "#3 exit=1 [AYCDE     ]"

e2e_pass
