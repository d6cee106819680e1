#!/usr/bin/env bash
# The tables through the spreadsheets operators use: the sample and a file of values no form makes
# go --export, into an xlsx workbook and out as CSV again, and --import leaves every byte as it
# was. Each spreadsheet is driven as a careful operator drives it: LibreOffice reads quoted fields
# as text and keeps 15 significant digits; Gnumeric's CSV reader guesses every cell's type and
# cannot be told otherwise, so it is given a workbook whose cells are text (csv_to_gnumeric).
# One that is installed and gives a wrong result fails the test; one that is absent is named as
# skipped.
#   spreadsheet.sh PAYTABLE CSV-TO-GNUMERIC SAMPLE-DATA-DIR
# Exits 77 (skipped) when neither is installed.
set -euo pipefail
paytable=$1
csv_to_gnumeric=$2
sample=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/e2e-spreadsheet.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} HOME=$work

fail() {
  echo "FAIL (spreadsheet): $*" >&2
  exit 1
}

soffice=$(command -v soffice || command -v libreoffice || true)
ssconvert=$(command -v ssconvert || true)
if [ -z "$soffice" ] && [ -z "$ssconvert" ]; then
  echo "SKIP (spreadsheet): neither LibreOffice (libreoffice-calc-nogui) nor Gnumeric (gnumeric)" \
    "is installed; scripts/deps.sh test installs both where apt has them"
  exit 77
fi

# A file of what no form makes: NaNs with payloads, -0, denormals, the largest double, amounts of
# 17 digits, and descriptions a spreadsheet might take for a formula, a number or a date.
mkdir "$work/sample" "$work/hostile"
cp "$sample/QUORBEL.TAX" "$work/sample/"
: >"$work/hostile/QUORBEL.TAX"
{
  "$paytable" --export "$work/sample" | head -1 | sed 's/,sum\r$//'
  printf '%s\r\n' \
    '1,"␀=1+1 ,"" ☺ ",nan(0xdeadbeef0001),-0,5e-324,1.7976931348623157e+308,0.009999999776482582,0.30000000000000004,-inf,inf,-nan,snan(0x1),2.225073858507201e-308,0.1,1e21,1e-7,123456789012345680000,-1234.5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0' \
    $'2,"-5       \u00a0     ",0.3333333333333333,6.02214076e+23,9007199254740993,0.000001,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30' \
    '3,"01/02/2003     ",1e300,-1e-300,4.9406564584124654e-324,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0'
} >"$work/hostile.csv"
"$paytable" --import "$work/hostile.csv" "$work/hostile" 2>/dev/null || fail "the hostile CSV was refused"

# The exports of both files, and their bytes to compare with.
for dir in sample hostile; do
  "$paytable" --export "$work/$dir" >"$work/$dir.csv"
  cp "$work/$dir/QUORBEL.TAX" "$work/$dir.tax"
done
through_libreoffice() {
  # As an operator opens a CSV: UTF-8, quoted fields as text, no guessing of dates; and saves
  # it: the cells' values, not their formatted look.
  local profile=file://$work/profile
  "$soffice" -env:UserInstallation="$profile" --headless --infilter=CSV:44,34,76,1,,1033,true,false \
    --convert-to xlsx --outdir "$work/xlsx" "$work/sample.csv" "$work/hostile.csv" >/dev/null 2>&1
  "$soffice" -env:UserInstallation="$profile" --headless \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false' \
    --outdir "$work/out" "$work/xlsx/sample.xlsx" "$work/xlsx/hostile.xlsx" >/dev/null 2>&1
}
through_gnumeric() {
  mkdir -p "$work/xlsx" "$work/out"
  for dir in sample hostile; do
    "$csv_to_gnumeric" <"$work/$dir.csv" >"$work/$dir.gnumeric"
    "$ssconvert" "$work/$dir.gnumeric" "$work/xlsx/$dir.xlsx" >/dev/null 2>&1
    "$ssconvert" "$work/xlsx/$dir.xlsx" "$work/out/$dir.csv" >/dev/null 2>&1
  done
}

tried=() skipped=()
[ -n "$soffice" ] || skipped+=("libreoffice (libreoffice-calc-nogui not installed)")
[ -n "$ssconvert" ] || skipped+=("gnumeric (gnumeric not installed)")
for tool in ${soffice:+libreoffice} ${ssconvert:+gnumeric}; do
  rm -rf "$work/xlsx" "$work/out"
  "through_$tool"
  for dir in sample hostile; do
    [ -s "$work/out/$dir.csv" ] || fail "$tool wrote no CSV for the $dir tables"
    "$paytable" --import "$work/out/$dir.csv" "$work/$dir" 2>"$work/err" ||
      fail "$tool's CSV of the $dir tables was refused: $(cat "$work/err")"
    cmp -s "$work/$dir/QUORBEL.TAX" "$work/$dir.tax" || fail "$tool's CSV changed the $dir tables"
  done
  tried+=("$tool")
done
"$paytable" --check "$work/sample" >/dev/null || fail "--check found something in the sample after the round trip"
for s in "${skipped[@]}"; do echo "SKIP (spreadsheet): $s"; done
echo "PASS (spreadsheet: ${tried[*]})"
