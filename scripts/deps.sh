#!/usr/bin/env bash
# Checks the Debian packages that a make target needs; installs the missing ones when run as
# root, and otherwise prints the apt-get line to run.
# usage: scripts/deps.sh [GROUP...]   groups: test terminals bench fuzz clang lint screenshots package
#   lint-package
# SKIP_OPTIONAL=1 leaves the optional packages alone: the tests that need them are skipped.
set -eu
need=(cmake ninja-build g++ pkg-config libncurses-dev ncurses-base zlib1g-dev)
# Installed where apt has them; the tests that need them are skipped elsewhere.
optional=()
for group in "$@"; do
  case "$group" in
    test)
      need+=(libgtest-dev tmux groff-base locales)
      # The CSV through the spreadsheets operators use: one that keeps 15 digits, one that
      # guesses types.
      optional+=(libreoffice-calc-nogui gnumeric)
      # systemd-escape, for the test of the boot-time recovery unit's directory name.
      optional+=(systemd)
      ;;
    # X terminal tests: an X server, the terminal emulators (LXTerminal is VTE-based; kitty and
    # alacritty draw with OpenGL, Mesa's software renderer here), real key events, screenshots.
    terminals)
      need+=(xvfb xdotool imagemagick fonts-dejavu-core libgl1-mesa-dri)
      need+=(xterm rxvt-unicode lxterminal kitty alacritty)
      ;;
    bench) need+=(libvterm-dev python3) ;;
    fuzz | clang) need+=(clang libclang-rt-dev) ;;
    lint) need+=(clang clang-format clang-tidy) ;;
    screenshots) need+=(tmux python3 console-setup-linux) ;;
    # dpkg-buildpackage with debhelper and the build-dependencies of debian/control (its tests'
    # too); autopkgtest runs the installed package's test where it can be had.
    package)
      need+=(dpkg-dev debhelper file git libgtest-dev groff-base)
      optional+=(autopkgtest)
      ;;
    lint-package) need+=(lintian devscripts) ;; # devscripts: hardening-check
    *) echo "deps: unknown group $group" >&2; exit 2 ;;
  esac
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  # Not a Debian machine: name what is needed and let the build say what it cannot find.
  echo "deps: this machine has no dpkg, so nothing was checked or installed." >&2
  echo "deps: install the equivalents of these Debian packages with its own package manager:" >&2
  echo "  ${need[*]}" >&2
  exit 0
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
available() { apt-cache policy "$1" 2>/dev/null | grep -q 'Candidate: [0-9]'; }
missing=() extra=()
for p in "${need[@]}"; do installed "$p" || missing+=("$p"); done
[ -n "${SKIP_OPTIONAL:-}" ] && optional=()
for p in "${optional[@]}"; do installed "$p" || extra+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#extra[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  updated=
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq && updated=1
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  for p in "${extra[@]}"; do
    available "$p" || [ -n "$updated" ] || { apt-get update -qq && updated=1; }
    if available "$p" && echo "Installing: $p" &&
      apt-get install -y -qq --no-install-recommends "$p" >/dev/null; then
      continue
    fi
    echo "deps: $p cannot be installed here; the tests that need it are skipped" >&2
  done
elif [ ${#missing[@]} -eq 0 ]; then
  echo "deps: ${extra[*]} not installed; the tests that need it are skipped" >&2
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
