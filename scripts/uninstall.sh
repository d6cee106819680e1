#!/usr/bin/env bash
# Removes what `make install` put in place, as its manifest lists it, and then the directories
# of paytable's own that are left empty (its documents); directories it shares with others
# (bin, man1) stay.
# usage: scripts/uninstall.sh MANIFEST
set -eu
manifest=$1
if [ ! -f "$manifest" ]; then
  echo "uninstall: no $manifest: nothing was installed from this build (make install)" >&2
  exit 1
fi
status=0
dirs=()
while IFS= read -r file || [ -n "$file" ]; do  # the last line has no newline
  [ -n "$file" ] || continue
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file" && echo "removed $file" || status=1
  fi
  dir=$(dirname -- "$file")
  while [[ "$dir" == */paytable || "$dir" == */paytable/* ]]; do
    dirs+=("$dir")
    dir=$(dirname -- "$dir")
  done
done <"$manifest"
# The deepest first, so that a parent is empty once its children are gone.
if [ ${#dirs[@]} -gt 0 ]; then
  printf '%s\n' "${dirs[@]}" | sort -ur | while IFS= read -r dir; do
    rmdir -- "$dir" 2>/dev/null && echo "removed $dir/" || true
  done
fi
[ $status -eq 0 ] && rm -f -- "$manifest"
exit $status
