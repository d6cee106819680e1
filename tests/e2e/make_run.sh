#!/usr/bin/env bash
# What `make run` starts: paytable on a fresh copy of the shipped sample data, which a save
# leaves untouched.
# usage: make_run.sh SOURCE-DIR BUILD-DIR
source "$(dirname "$0")/lib.sh"
source_dir=$1 build=$2
shipped="$source_dir/examples/data"
cp "$shipped/QUORBEL.TAX" "$E2E_DIR/shipped.tax"

e2e_start -e TERM=xterm-256color -- bash -c 'cd "$0" && scripts/run.sh "$1" "$2"' \
  "$source_dir" "$build" "$E2E_DIR/run-data"
e2e_wait_for " 6  04 SINGLE HOH"
e2e_keys Enter
e2e_wait_for "Description: STATE FLAT RATE"
e2e_keys C-Home
e2e_type "STATE 2027"
e2e_keys F10
e2e_wait_for " 1  STATE 2027"
e2e_keys Escape
e2e_wait_for "Exit Tables? Y/N"
e2e_keys Y
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "paytable did not end with status 0"
cmp -s "$shipped/QUORBEL.TAX" "$E2E_DIR/shipped.tax" || e2e_fail "the shipped sample data changed"
[ "$(head -c 10 "$E2E_DIR/run-data/QUORBEL.TAX")" = "STATE 2027" ] || e2e_fail "the copy was not saved"
e2e_pass
