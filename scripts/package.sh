#!/usr/bin/env bash
# The Debian source package and the binary packages, built by dpkg-buildpackage -us -uc as
# Debian builds its own, from the tree git has: the last commit, with the changes of its files
# not yet committed when there are any (files git does not track are left out). The tree is
# exported into OUT/paytable-VERSION and built there, so that nothing of the work tree's own
# builds gets into the source package; OUT then holds the .dsc and its tarball, the .debs, the
# .buildinfo and the .changes. DEB_BUILD_OPTIONS is passed on, with parallel=JOBS.
# usage: scripts/package.sh OUT [JOBS]
set -eu
out=$1 jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tree=$(git stash create)
[ -n "$tree" ] && echo "package: the last commit with the changes not yet committed" ||
  tree=HEAD
version=$(dpkg-parsechangelog -S Version)
rm -rf "$out"
mkdir -p "$out/paytable-$version"
out=$(cd "$out" && pwd)
git archive "$tree" | tar -x -C "$out/paytable-$version"
(cd "$out/paytable-$version" &&
  DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$jobs" \
    dpkg-buildpackage -us -uc)
rm -rf "$out/paytable-$version"
ls "$out"/*.dsc "$out"/*.deb "$out"/*.changes
