#!/usr/bin/env bash
# Checks the Debian packages the build needs; installs the missing ones when run as root.
set -eu
need=(cmake ninja-build g++ pkg-config libncurses-dev ncurses-base googletest libgtest-dev
      libgmock-dev libbenchmark-dev libvterm-dev tmux groff-base locales)
case "${1:-}" in
  fuzz) need+=(clang libclang-rt-dev) ;;
  screenshots) need+=(python3 console-setup-linux) ;;
esac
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
