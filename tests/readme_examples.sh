#!/usr/bin/env bash
# The README's example sessions print what the README says they print. A session is an indented
# block whose lines begin with "$ ": each such line runs with bash in one scratch directory that
# holds a copy of examples/, with the PAYTABLE under test first in PATH, and what it prints
# (standard output and standard error, as a terminal shows them) must be the indented lines
# under it, up to the next "$ ".
# usage: readme_examples.sh PAYTABLE SOURCE-DIR
set -u
paytable=$(realpath "$1")
source_dir=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/readme.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL (readme_examples): $*" >&2; exit 1; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

mkdir "$scratch/bin" "$scratch/top"
ln -s "$paytable" "$scratch/bin/paytable"
cp -r "$source_dir/examples" "$scratch/top/"

ran=0 command= expected=
finish() {
  [ -n "$command" ] || return 0
  local printed
  printed=$(cd "$scratch/top" && PATH="$scratch/bin:$PATH" bash -c "$command" 2>&1 </dev/null)
  [ "$printed" = "$expected" ] ||
    fail "\$ $command"$'\n'"printed:"$'\n'"$printed"$'\n'"where the README shows:"$'\n'"$expected"
  ran=$((ran + 1)) command= expected=
}
session=false
while IFS= read -r line; do
  if [[ "$line" == '    $ '* ]]; then
    finish
    session=true command=${line#'    $ '} expected=
  elif $session && [[ "$line" == '    '* ]]; then
    expected+=${expected:+$'\n'}${line#'    '}
  else
    finish
    session=false
  fi
done <"$source_dir/README.md"
finish
[ $ran -gt 0 ] || fail "no example session found in the README"
echo "PASS (readme_examples): $ran commands print what the README shows"
