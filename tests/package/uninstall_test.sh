#!/usr/bin/env bash
# `make uninstall` (scripts/uninstall.sh) removes what an install put in place, as its manifest
# lists it, and paytable's own directories with it; what others put beside it, and the
# directories shared with them, stay.
# usage: uninstall_test.sh BUILD SOURCE-DIR
set -u
build=$1 source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL (uninstall): $*" >&2; exit 1; }

root=$scratch/root
DESTDIR=$root cmake --install "$build" --prefix /usr/local >/dev/null || fail "the install failed"
# The manifest of this install: every file it made (the tree was empty before), its last line
# without a newline, as CMake writes it.
printf %s "$(find "$root" ! -type d)" >"$scratch/manifest"
[ -s "$scratch/manifest" ] || fail "the install put nothing in place"
mkdir -p "$root/usr/local/share/doc/other"
touch "$root/usr/local/bin/other" "$root/usr/local/share/doc/other/README"

"$source_dir/scripts/uninstall.sh" "$scratch/manifest" >"$scratch/log" 2>&1 ||
  fail "uninstall.sh failed: $(cat "$scratch/log")"
left=$(cd "$root" && find . ! -type d | sort | tr '\n' ' ')
[ "$left" = "./usr/local/bin/other ./usr/local/share/doc/other/README " ] ||
  fail "left after the uninstall: $left"
[ ! -e "$root/usr/local/share/doc/paytable" ] || fail "the documents' directory is left"
[ -d "$root/usr/local/share/man/man1" ] || fail "the shared man1 directory was removed"
[ ! -e "$scratch/manifest" ] || fail "the manifest of a finished uninstall is left"
"$source_dir/scripts/uninstall.sh" "$scratch/manifest" 2>/dev/null && fail "a second uninstall passed"
echo "PASS (uninstall)"
