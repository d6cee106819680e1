#!/usr/bin/env bash
# paytable's .deb of DIR installed with apt as an administrator installs it, its autopkgtest
# (debian/tests) run against the installed package, by its script and, where autopkgtest is
# there, by autopkgtest itself on this machine (its null runner, no virtual machine); then the
# package removed and purged, which must leave nothing of it. It needs root, and it leaves a
# paytable installed already alone; one such test at a time on the machine.
# usage: installed_test.sh DIR SOURCE-DIR
set -u
dir=$(realpath "$1") source_dir=$(realpath "$2")
fail() { echo "FAIL (installed): $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP (installed): installing a package needs root"; exit 77; }
command -v apt-get >/dev/null || { echo "SKIP (installed): no apt-get"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/installed.XXXXXX")
deb=$(ls "$dir"/paytable_*_"$(dpkg --print-architecture)".deb) || fail "no .deb in $dir"
dsc=$(ls "$dir"/paytable_*.dsc) || fail "no .dsc in $dir"

exec 9>/tmp/paytable-package-installed.lock
flock -w 500 9 || fail "another package test held the machine's package lock for 500 s"
installed() { dpkg-query -W -f '${db:Status-Abbrev}' paytable 2>/dev/null | grep -q '^.i'; }
if installed; then
  echo "SKIP (installed): a paytable package is installed on this machine already; left alone"
  exit 77
fi
apt() {
  DEBIAN_FRONTEND=noninteractive timeout 300 apt-get -o DPkg::Lock::Timeout=240 -y -qq "$@" \
    >>"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; fail "apt-get $*"; }
}
trap 'installed && apt purge paytable; rm -rf "$scratch"' EXIT

apt install "$deb"
installed || fail "apt-get installed no paytable"
files=$(dpkg-query -L paytable)

(cd "$source_dir" && AUTOPKGTEST_TMP="$scratch/commands" && mkdir "$AUTOPKGTEST_TMP" &&
  export AUTOPKGTEST_TMP && timeout 120 sh debian/tests/commands) >"$scratch/commands.log" 2>&1 ||
  { cat "$scratch/commands.log" >&2; fail "debian/tests/commands on the installed package"; }
ran="debian/tests/commands"
if command -v autopkgtest >/dev/null; then
  timeout 400 autopkgtest --no-built-binaries "$deb" "$dsc" -- null >"$scratch/autopkgtest.log" 2>&1 ||
    { tail -40 "$scratch/autopkgtest.log" >&2; fail "autopkgtest with the null runner"; }
  grep -qE '^commands +PASS' "$scratch/autopkgtest.log" ||
    { tail -40 "$scratch/autopkgtest.log" >&2; fail "autopkgtest did not pass the commands test"; }
  ran+=" and autopkgtest with the null runner"
fi

# left: what of the package is still there (a directory that is another package's, or the
# system's, stays).
left() {
  local f
  for f in $files; do
    [ -e "$f" ] || continue
    [ -d "$f" ] && [ -n "$(dpkg -S "$f" 2>/dev/null)" ] && continue
    [ -d "$f" ] && [[ "$f" != */paytable* ]] && continue
    echo -n " $f"
  done
}
apt remove paytable
installed && fail "paytable is still installed after apt-get remove"
[ -z "$(left)" ] || fail "left after apt-get remove:$(left)"
# What remove keeps (configuration files, a unit's state), purge takes; with nothing kept, dpkg
# has already forgotten the package.
if dpkg-query -W paytable >/dev/null 2>&1; then apt purge paytable; fi
[ -z "$(dpkg-query -W -f '${Status}' paytable 2>/dev/null | grep -v not-installed)" ] ||
  fail "dpkg still knows paytable after apt-get purge: $(dpkg-query -W -f '${Status}' paytable)"
[ -z "$(left)" ] || fail "left after apt-get purge:$(left)"
echo "PASS (installed): apt-get install, $ran passed, apt-get remove and purge left nothing"
