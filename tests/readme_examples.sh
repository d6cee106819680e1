#!/usr/bin/env bash
# The example sessions of the README and of doc/DEVELOPING.md print what they say they print. A
# session is an indented block whose lines begin with "$ "; what such a line prints (standard
# output and standard error, as a terminal shows them) must be the indented lines under it, up to
# the next "$ ". Each document's lines run in order in one bash, as a reader would type them in
# one terminal, from a scratch copy of the top of the repository that holds examples/ and the
# PAYTABLE under test as build/release/main/paytable (and first in PATH); mktemp makes its
# directories inside the scratch directory, which is removed afterwards.
# usage: readme_examples.sh PAYTABLE SOURCE-DIR
set -u
paytable=$(realpath "$1")
source_dir=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/readme.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL (readme_examples): $*" >&2; exit 1; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
marker="@@readme-examples-$$-$RANDOM@@"

# run DOCUMENT: its commands and what they print, compared one by one.
ran=0
run() {
  local document=$1 top="$scratch/top-${1//\//-}"
  mkdir -p "$top/build/release/main" "$scratch/bin" "$scratch/tmp"
  ln -sf "$paytable" "$top/build/release/main/paytable"
  ln -sf "$paytable" "$scratch/bin/paytable"
  cp -r "$source_dir/examples" "$top/"
  local commands=() expected=() script= line session=false
  while IFS= read -r line; do
    if [[ "$line" == '    $ '* ]]; then
      session=true commands+=("${line#'    $ '}") expected+=("")
    elif $session && [[ "$line" == '    '* ]]; then
      local i=$((${#expected[@]} - 1))
      expected[i]+=${expected[i]:+$'\n'}${line#'    '}
    else
      session=false
    fi
  done <"$source_dir/$document"
  [ ${#commands[@]} -gt 0 ] || return 0
  for line in "${commands[@]}"; do script+="printf '\\n%s\\n' '$marker'"$'\n'"$line"$'\n'; done
  local printed
  printed=$(cd "$top" && TMPDIR="$scratch/tmp" PATH="$scratch/bin:$PATH" \
    bash -c "$script" 2>&1 </dev/null)
  printed=${printed#*"$marker"}
  local i chunk
  for i in "${!commands[@]}"; do
    chunk=${printed%%"$marker"*}
    printed=${printed#*"$marker"}
    chunk=${chunk#$'\n'}
    while [[ "$chunk" == *$'\n' ]]; do chunk=${chunk%$'\n'}; done
    [ "$chunk" = "${expected[i]}" ] ||
      fail "$document: \$ ${commands[i]}"$'\n'"printed:"$'\n'"$chunk"$'\n'"where it shows:"$'\n'"${expected[i]}"
    ran=$((ran + 1))
  done
}
run README.md
run doc/DEVELOPING.md
[ $ran -gt 0 ] || fail "no example session found in the README or doc/DEVELOPING.md"
echo "PASS (readme_examples): $ran commands print what the README and doc/DEVELOPING.md show"
