#!/usr/bin/env bash
# The command-line commands of the real binary, as a script or cron runs them: no terminal,
# standard input and output redirected.
#   commands.sh PAYTABLE SAMPLE-DATA-DIR VERSION
set -euo pipefail
paytable=$1
sample=$2
version=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-commands.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

fail() {
  echo "FAIL (commands): $*" >&2
  exit 1
}
# run EXPECTED-STATUS COMMAND...: runs it with no terminal; its output in $work/out and $work/err.
run() {
  local expected=$1 status=0
  shift
  setsid "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq "$expected" ] || fail "$* ended with $status, not $expected: $(cat "$work/err")"
}

run 0 "$paytable" --version
[ "$(cat "$work/out")" = "paytable $version" ] || fail "--version printed $(cat "$work/out")"
run 0 "$paytable" -h
wide=$(LC_ALL=C.UTF-8 awk 'length > 80' "$work/out")
[ -z "$wide" ] || fail "--help is wider than 80 columns: $wide"
for option in --help --version --export --import --check --calc; do
  grep -q -- "$option" "$work/out" || fail "--help does not list $option"
done

# The sample passes the check, and gives the withholding the tables are made for.
run 0 "$paytable" --check "$sample"
[ ! -s "$work/out" ] || fail "findings on the sample: $(cat "$work/out")"
run 0 "$paytable" --calc 3 50000 "$sample"
[ "$(cat "$work/out")" = "7517.50 (bracket 4)" ] || fail "--calc 3 50000 gave $(cat "$work/out")"

# Export, then import into an empty file: the same bytes. The directory is named in another
# case and without its trailing separator.
mkdir "$work/Data" "$work/copy"
run 0 "$paytable" --export "$sample"
cp "$work/out" "$work/sample.csv"
: >"$work/Data/QUORBEL.TAX"
run 0 "$paytable" --import "$work/sample.csv" "$work/DATA"
cmp "$work/Data/QUORBEL.TAX" "$sample/QUORBEL.TAX" || fail "the round trip changed the tables"
[ "$(cat "$work/err")" = "paytable: 0 tables changed, 6 added, 0 unchanged" ] ||
  fail "the import said: $(cat "$work/err")"

# From standard input, a changed base tax makes the check find it and name the bracket.
: >"$work/copy/QUORBEL.TAX"
sed 's/^3,\(.*\),12250,960,15,/3,\1,12250,950,15,/' "$work/sample.csv" >"$work/changed.csv"
status=0
setsid "$paytable" --import - "$work/copy" <"$work/changed.csv" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "--import - ended with $status: $(cat "$work/err")"
# The dry run lists the one change, cell by cell, and writes nothing.
run 0 "$paytable" --import --dry-run "$work/changed.csv" "$work/Data"
[ "$(cat "$work/out")" = 'table 3 "01 SINGLE": tax3 960 -> 950' ] || fail "the dry run listed: $(cat "$work/out")"
cmp "$work/Data/QUORBEL.TAX" "$sample/QUORBEL.TAX" || fail "the dry run wrote"
run 1 "$paytable" --check "$work/copy/"
grep -q '^table 3 "01 SINGLE": bracket 3: the base tax 950 does not continue bracket 2: 960.00 expected$' \
  "$work/out" || fail "--check found: $(cat "$work/out")"

# A refused CSV names its line, and nothing at all is written.
sed '4s/,0,/,zero,/' "$work/sample.csv" >"$work/bad.csv"
run 1 "$paytable" --import "$work/bad.csv" "$work/Data/"
grep -q "^paytable: $work/bad.csv:4: field2: \"zero\" is not a number\$" "$work/err" ||
  fail "the refusal said: $(cat "$work/err")"
cmp "$work/Data/QUORBEL.TAX" "$sample/QUORBEL.TAX" || fail "a refused CSV changed the tables"

# A missing QUORBEL.TAX is an error, and is not created; --check says so with status 2.
mkdir "$work/empty"
run 1 "$paytable" --export "$work/empty"
grep -q "^paytable: cannot open: $work/empty/QUORBEL.TAX: No such file or directory\$" "$work/err" ||
  fail "the missing file said: $(cat "$work/err")"
run 2 "$paytable" --check "$work/empty"
[ -z "$(ls "$work/empty")" ] || fail "a command created a file"

echo "PASS (commands)"
