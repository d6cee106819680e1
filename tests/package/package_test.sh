#!/usr/bin/env bash
# Builds the Debian package of a build tree into a scratch directory, extracts it with dpkg-deb
# and checks it.
#   files:   the binary, the manual page, README (and what it links to), copyright and
#            changelog, the name, version and library dependencies;
#   version: the extracted binary answers --version with the build's version.
# usage: package_test.sh BUILD VERSION files|version
set -u
build=$1 version=$2 check=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package"; }
deb=$scratch/paytable_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$scratch"/*.deb 2>/dev/null)"
root=$scratch/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb cannot extract $(basename "$deb")"
binary=$root/usr/bin/paytable

check_files() {
  [ -x "$binary" ] || fail "no executable usr/bin/paytable"
  file -b "$binary" | grep -q '^ELF .* executable' || fail "usr/bin/paytable: $(file -b "$binary")"
  doc=usr/share/doc/paytable
  for f in usr/share/man/man1/paytable.1.gz $doc/copyright $doc/changelog.gz $doc/README.md \
    usr/lib/systemd/system/paytable-recover@.service; do
    [ -s "$root/$f" ] || fail "no $f in the package"
  done
  gzip -t "$root/usr/share/man/man1/paytable.1.gz" || fail "the manual page is not gzipped"
  changes=$(gzip -dc "$root/$doc/changelog.gz" | head -1)
  [[ "$changes" == "paytable ($version) "* ]] || fail "the changelog begins with $changes"
  # Every picture or file the packaged README links to is shipped beside it.
  for link in $(grep -o '](\([^)#:]*\))' "$root/$doc/README.md" | sed 's/^](//; s/)$//'); do
    [ -s "$root/$doc/$link" ] || fail "the packaged README links to $link, which is not shipped"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = paytable ] || fail "package name $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libc6 libncursesw6; do
    [[ "$depends" =~ (^|, )$library( |,|$) ]] || fail "Depends lacks $library: $depends"
  done
  echo "package $(basename "$deb"): files, version and Depends ($depends) as they should be"
}

check_version() {
  answer=$(TERM=dumb timeout 10 "$binary" --version </dev/null 2>&1)
  status=$?
  [ $status -eq 0 ] || fail "paytable --version: status $status: $answer"
  [ "$answer" = "paytable $version" ] || fail "paytable --version says: $answer"
  echo "the packaged binary answers: $answer"
}

case "$check" in
  files) check_files ;;
  version) check_version ;;
  *) fail "unknown check $check" ;;
esac
