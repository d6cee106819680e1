#!/usr/bin/env bash
# The packages of scripts/package.sh checked as Debian checks its own: lintian --pedantic on the
# .changes (the source package and every binary package) reports no error and no warning;
# hardening-check passes on the packaged binary (PIE, stack protector, fortified calls, full
# RELRO, stack clash and control-flow protection); and the binary takes the C++ runtime and
# zlib as shared libraries, none of them linked in.
# usage: scripts/lint_package.sh DIR
set -eu
dir=$1
changes=$(ls "$dir"/paytable_*.changes)
deb=$(ls "$dir"/paytable_*_"$(dpkg --print-architecture)".deb)
fail() { echo "lint-package: $(basename "$deb"): $*" >&2; exit 1; }

lintian --pedantic --fail-on error,warning "$changes"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
binary=$root/usr/bin/paytable
# The linker marks a binary as built for control-flow protection (IBT, SHSTK) only when every
# object in it is, the C library's start files too; where those are not (Debian 12's glibc),
# no binary can be, and the check is made without that one line, as the report then says.
# Stack clash protection shows only in functions with frames over a page: "unknown" without.
crt=$(gcc -print-file-name=Scrt1.o)
if readelf -n "$crt" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK' ||
  ! readelf -h "$binary" | grep -q 'X86-64'; then
  hardening-check "$binary" || fail "hardening-check failed"
else
  hardening-check --nocfprotection "$binary" || fail "hardening-check failed"
  echo "lint-package: control-flow protection not required: $crt has no IBT and SHSTK"
fi
needed=$(readelf -d -W "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
for library in libstdc++.so.6 libz.so.1 libncursesw.so.6; do
  [[ " $needed" == *" $library "* ]] || fail "$library is not NEEDED (NEEDED: $needed)"
done
# Linked in, zlib's crc32 and the runtime's operator new would be defined in the binary, not
# taken from the libraries.
symbols=$(readelf --dyn-syms -W "$binary")
for symbol in crc32 _Znwm; do
  grep -qE " UND ${symbol}(@|$)" <<<"$symbols" || fail "$symbol is not taken from a shared library"
done
echo "lint-package: lintian --pedantic clean; hardening-check passed; NEEDED: ${needed% }"
