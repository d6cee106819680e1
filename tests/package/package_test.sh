#!/usr/bin/env bash
# The packages dpkg-buildpackage made (reproducible.sh keeps them in DIR), taken apart: a source
# package (.dsc), a .buildinfo and a .changes beside the .debs; in paytable's .deb the binary
# with the C++ runtime and zlib as shared libraries and Depends on them, the manual page dated as
# the changelog's top entry, the copyright, the changelog, the README (and what it links to) and
# the sample data; the binary answers --version with the changelog's version.
# usage: package_test.sh DIR VERSION DATE
set -u
dir=$1 version=$2 date=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL (package): $*" >&2; exit 1; }

arch=$(dpkg --print-architecture)
for f in "paytable_$version.dsc" "paytable_$version.tar.xz" "paytable_${version}_$arch.buildinfo" \
  "paytable_${version}_$arch.changes" "paytable_${version}_$arch.deb"; do
  [ -s "$dir/$f" ] || fail "dpkg-buildpackage made no $f: $(ls "$dir")"
done
deb=$dir/paytable_${version}_$arch.deb
root=$scratch/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb cannot extract $(basename "$deb")"
binary=$root/usr/bin/paytable

[ -x "$binary" ] || fail "no executable usr/bin/paytable"
file -b "$binary" | grep -q '^ELF .* executable' || fail "usr/bin/paytable: $(file -b "$binary")"
doc=usr/share/doc/paytable
for f in usr/share/man/man1/paytable.1.gz $doc/copyright $doc/changelog.gz \
  $doc/examples/QUORBEL.TAX $doc/examples/QUORBEL.CFG usr/lib/systemd/system/paytable-recover@.service; do
  [ -s "$root/$f" ] || fail "no $f in the package"
done
page=$(gzip -dc "$root/usr/share/man/man1/paytable.1.gz") || fail "the manual page is not gzipped"
[[ "$page" == ".TH PAYTABLE 1 \"$date\" "* ]] || fail "the manual page's date: ${page%%$'\n'*}"
changes=$(gzip -dc "$root/$doc/changelog.gz" | head -1)
[[ "$changes" == "paytable ($version) "* ]] || fail "the changelog begins with $changes"
# dh_compress gzips documents over 4 KiB: every picture or document the README links to is
# shipped beside it, as it is or gzipped.
shipped() { [ -s "$root/$doc/$1" ] || [ -s "$root/$doc/$1.gz" ]; }
shipped README.md || fail "no README.md in the package"
readme=$(if [ -f "$root/$doc/README.md" ]; then cat "$root/$doc/README.md"; else
  gzip -dc "$root/$doc/README.md.gz"; fi)
for link in $(grep -o '](\([^)#:]*\))' <<<"$readme" | sed 's/^](//; s/)$//'); do
  shipped "$link" || fail "the packaged README links to $link, which is not shipped"
done

[ "$(dpkg-deb -f "$deb" Package)" = paytable ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
names=" $(sed 's/ ([^)]*)//g; s/,//g' <<<"$depends") "
for library in libc6 libncursesw6 libstdc++6 libgcc-s1 zlib1g; do
  [[ "$names" == *" $library "* ]] || fail "Depends lacks $library: $depends"
done
needed=$(readelf -d -W "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
for library in libstdc++.so.6 libz.so.1; do
  [[ " $needed" == *" $library "* ]] || fail "$library is not NEEDED: $needed"
done

answer=$(TERM=dumb timeout 10 "$binary" --version </dev/null 2>&1)
status=$?
[ $status -eq 0 ] || fail "paytable --version: status $status: $answer"
[ "$answer" = "paytable $version" ] || fail "paytable --version says: $answer"
echo "PASS (package): $(basename "$deb"): files, manual page of $date, Depends ($depends)," \
  "NEEDED ${needed% }; it answers: $answer"
