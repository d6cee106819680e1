#!/usr/bin/env bash
# The Debian package checked as Debian checks its own: lintian --pedantic reports no error and
# no warning, and the binary is hardened: stack protector, fortified calls, full RELRO, PIE.
# usage: scripts/lint_package.sh DEB
set -eu
deb=$1
fail() { echo "lint-package: $(basename "$deb"): $*" >&2; exit 1; }

lintian --pedantic --fail-on error,warning "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
binary=$root/usr/bin/paytable
symbols=$(readelf --dyn-syms -W "$binary")
dynamic=$(readelf -d -W "$binary")
grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "no stack protector: __stack_chk_fail not imported"
fortified=$(grep -oE ' __[a-z0-9_]+_chk@' <<<"$symbols" | grep -v __stack_chk_fail | tr -d ' @' |
  tr '\n' ' ')
[ -n "$fortified" ] || fail "no fortified calls (_FORTIFY_SOURCE)"
readelf -l -W "$binary" | grep -q GNU_RELRO || fail "no RELRO"
grep -q 'BIND_NOW' <<<"$dynamic" || fail "partial RELRO only: not linked with -z now"
grep -q 'Flags:.*PIE' <<<"$dynamic" || fail "not a position-independent executable"
echo "lint-package: lintian --pedantic clean; stack protector, fortified ${fortified% }," \
  "full RELRO, PIE"
