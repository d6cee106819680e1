#!/usr/bin/env bash
# Two `make package` runs of the last commit, in two clean clones, give the same bytes. The
# clones differ in what a build must not depend on: their directory (and the length of its
# name), the time of the checkout and of the build, the umask, the time zone and the locale.
# SOURCE_DATE_EPOCH is left unset, so that the package takes its times from the commit. Only
# what is committed is built.
# usage: reproducible.sh SOURCE-DIR
set -u
source_dir=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL (reproducible): $*" >&2; exit 1; }

if ! commit=$(git -C "$source_dir" rev-parse HEAD 2>/dev/null); then
  echo "SKIP (reproducible): $source_dir is not a git checkout"
  exit 77
fi

# package CLONE UMASK TZ LANG: the package of a fresh clone, built as told.
package() {
  local clone=$scratch/$1
  git clone -q --no-checkout "$source_dir" "$clone" && git -C "$clone" checkout -q "$commit" ||
    fail "cannot clone $commit into $clone"
  (umask "$2" && cd "$clone" && env -u SOURCE_DATE_EPOCH -u MAINTAINER TZ="$3" LANG="$4" \
    LC_ALL="$4" make package) >"$clone.log" 2>&1 || { cat "$clone.log" >&2; fail "make package in $1"; }
  ls "$clone"/build/package/*.deb
}

first=$(package a 022 UTC C.UTF-8) || exit 1
sleep 1  # a second later at least, so that a time that leaks in shows
second=$(package second-clone-with-a-longer-name 002 Pacific/Kiritimati C) || exit 1
cmp "$first" "$second" >/dev/null || {
  diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") >&2
  diff <(cd "$scratch/a" && sha256sum build/release/main/paytable) \
    <(cd "$scratch/second-clone-with-a-longer-name" && sha256sum build/release/main/paytable) >&2
  fail "two packages of $commit differ: $first $second"
}
echo "PASS (reproducible): two clones of $(git -C "$source_dir" log -1 --format=%h) give" \
  "$(basename "$first"), $(sha256sum <"$first" | cut -c1-16)..."
