#!/usr/bin/env bash
# Two `make package` runs of the last commit (dpkg-buildpackage -us -uc, without the tests), in
# two clean clones, give the same .debs, byte for byte. The clones differ in what a build must not
# depend on: their directory (and the length of its name), the time of the checkout and of the
# build, the umask, the time zone and the locale. Only what is committed is built. The first
# clone's packages (.dsc and its tarball, .debs, .buildinfo, .changes) are kept in OUT for the
# package tests that follow.
# usage: reproducible.sh SOURCE-DIR OUT
set -u
source_dir=$1 out=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL (reproducible): $*" >&2; exit 1; }
rm -rf "$out"

if ! commit=$(git -C "$source_dir" rev-parse HEAD 2>/dev/null); then
  echo "SKIP (reproducible): $source_dir is not a git checkout"
  exit 77
fi

# package CLONE UMASK TZ LANG: the packages of a fresh clone, built as told, in CLONE/build/package.
package() {
  local clone=$scratch/$1
  git clone -q --no-checkout "$source_dir" "$clone" && git -C "$clone" checkout -q "$commit" ||
    fail "cannot clone $commit into $clone"
  (umask "$2" && cd "$clone" && env -u SOURCE_DATE_EPOCH TZ="$3" LANG="$4" LC_ALL="$4" \
    DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck make package JOBS=4) >"$clone.log" 2>&1 ||
    { tail -40 "$clone.log" >&2; fail "make package in $1"; }
}

package a 022 UTC C.UTF-8
sleep 1  # a second later at least, so that a time that leaks in shows
package second-clone-with-a-longer-name 002 Pacific/Kiritimati C
first=$scratch/a/build/package second=$scratch/second-clone-with-a-longer-name/build/package
debs=$(cd "$first" && ls ./*.deb)
[ -n "$debs" ] || fail "no .deb built"
for deb in $debs; do
  cmp "$first/$deb" "$second/$deb" >/dev/null || {
    diff <(dpkg-deb -c "$first/$deb") <(dpkg-deb -c "$second/$deb") >&2
    fail "two builds of $commit give different ${deb#./}"
  }
done
mkdir -p "$out"
cp "$first"/* "$out"/
echo "PASS (reproducible): two clones of $(git -C "$source_dir" log -1 --format=%h) give the" \
  "same" $(cd "$first" && for deb in $debs; do echo "${deb#./} ($(sha256sum <"$deb" | cut -c1-16)...)"; done)
