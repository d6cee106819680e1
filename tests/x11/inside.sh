#!/usr/bin/env bash
# Runs in the terminal under test: asks the terminal for its modes and settings, runs paytable
# in the data directory, and asks again. SETUP, a printf format, is what the operator's shell
# sent the terminal first. Usage: inside.sh DIR PAYTABLE DATA-DIR [SETUP]
dir=$1 paytable=$2 data=$3 setup=${4:-}

# The terminal's answers to DECRQM for the modes paytable touches (cursor keys, blinking,
# cursor shown, keypad, Alt as ESC, alternate screen, mouse) and to DECRQSS for the cursor
# style, up to the primary device attributes, which every terminal answers.
ask() {
  local saved reply= c
  saved=$(stty -g)
  stty raw -echo min 0 time 20
  for mode in 1 12 25 66 1000 1002 1003 1006 1036 1049; do printf '\e[?%d$p' "$mode"; done
  printf '\eP$q q\e\\\e[c'
  while IFS= read -r -n 1 -d '' c; do
    reply+=$c
    case $reply in *$'\e[?'*c) break ;; esac
  done
  stty "$saved"
  printf '%q\n' "$reply" >"$1"
}

cd "$data" || exit 1
# shellcheck disable=SC2059 # the format is the point
printf "$setup"
ask "$dir/modes-before"
stty -g >"$dir/stty-before"
bash -c 'echo $$ >"$0/pid"; exec "$@"' "$dir" "$paytable"
echo $? >"$dir/status"
stty -g >"$dir/stty-after"
ask "$dir/modes-after"
echo done >"$dir/done"
exec sleep 1000000
