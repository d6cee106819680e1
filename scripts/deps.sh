#!/usr/bin/env bash
# Checks the Debian packages that a make target needs; installs the missing ones when run as
# root, and otherwise prints the apt-get line to run.
# usage: scripts/deps.sh [GROUP...]   groups: test terminals bench fuzz clang lint screenshots package
#   lint-package
set -eu
need=(cmake ninja-build g++ pkg-config libncurses-dev ncurses-base zlib1g-dev)
for group in "$@"; do
  case "$group" in
    test) need+=(libgtest-dev tmux groff-base locales) ;;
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
    package) need+=(dpkg-dev file) ;;
    lint-package) need+=(lintian) ;;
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

missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
