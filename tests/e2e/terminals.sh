#!/usr/bin/env bash
# Terminals and environments other than the usual: no colours, backspace sending ^H, a locale
# that is not UTF-8, an unknown TERM, one that cannot position the cursor, no terminal at all.
# Usage: terminals.sh PROBE PAYTABLE SAMPLE-DIR
. "$(dirname "$0")/lib.sh"
probe=$1 paytable=$2 sample=$3

# No colours: the monochrome adapter's rendering, where attribute 0x70 is reverse video.
e2e_start -e TERM=xterm-mono -- "$probe" edit
e2e_wait_for $'\e[7mABCDE     ' -e
e2e_screen -e | grep -qE $'\e\\[[34][0-7]m' && e2e_fail "colours on a terminal without them"
e2e_keys Enter
e2e_wait_row 7 "#1 exit=1 [ABCDE     ]"
e2e_stop

# A terminal whose backspace key sends ^H (kbs): ^H is Backspace, DEL Ctrl-Backspace.
e2e_start -e TERM=vt220 -- "$probe" edit
e2e_wait_row 25 "bells 0 cues 0"
e2e_keys End C-h Enter
e2e_wait_row 7 "#1 exit=1 [ABCD      ]"
e2e_keys Right Right BSpace Enter
e2e_wait_row 7 "#2 exit=1 [   DE     ]"
e2e_stop

# A locale that is not UTF-8: C.UTF-8 takes its place, and the glyphs still show.
e2e_start -e TERM=tmux-256color -e LC_ALL=C -e LANG=C -- "$probe" edit
e2e_wait_row 3 "glyphs   ←↕→►◄▲▼─"
e2e_stop

# An unknown terminal type: a message, the settings untouched.
e2e_start -e TERM=no-such-terminal -- "$probe" edit
[ "$(e2e_wait_exit)" = 1 ] || e2e_fail "unknown TERM: exit status not 1"
e2e_wait_for 'term_probe: unknown terminal type "no-such-terminal"'
e2e_settings_kept
e2e_stop

# A terminal without cursor addressing or without clear-screen: refused before anything is
# drawn, with the settings and the tax file untouched. TERM=dumb has neither; two entries of
# our own lack one each.
e2e_data_copy "$sample"
mkdir -p "$E2E_DIR/terminfo"
printf '%s\n' 'nocup|no cursor addressing,' '	cols#80, lines#25, bel=^G, clear=\E[H\E[J, cr=\r,' \
  'nocl|no clear-screen,' '	cols#80, lines#25, bel=^G, cup=\E[%i%p1%d;%p2%dH, cr=\r,' \
  >"$E2E_DIR/entries"
tic -o "$E2E_DIR/terminfo" "$E2E_DIR/entries" 2>/dev/null
for term in dumb nocup nocl; do
  e2e_start -w -c "$data" -e "TERM=$term" -e "TERMINFO=$E2E_DIR/terminfo" -- "$paytable"
  e2e_record
  e2e_go
  [ "$(e2e_wait_exit)" = 1 ] || e2e_fail "TERM=$term: exit status not 1"
  message="paytable: the terminal \"$term\" cannot position the cursor"
  [ "$(e2e_output)" = "$message"$'\r' ] || e2e_fail "TERM=$term wrote: $(e2e_output | od -c | head)"
  e2e_settings_kept
  cmp -s "$E2E_DIR/before" "$data/QUORBEL.TAX" || e2e_fail "TERM=$term: the tax file changed"
  e2e_stop
done

# No terminal at all.
if message=$("$probe" edit </dev/null 2>&1 >/dev/null); then e2e_fail "ran without a terminal"; fi
[ "$message" = "term_probe: standard input and output must be a terminal" ] ||
  e2e_fail "without a terminal: \"$message\""

e2e_pass
