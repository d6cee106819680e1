#!/usr/bin/env bash
# Starts paytable on a fresh copy of the shipped sample data, so those files stay as they are.
set -eu
build=$(realpath "$1") data=$2
mkdir -p "$data"
cp examples/data/QUORBEL.TAX examples/data/QUORBEL.CFG "$data/"
chmod u+w "$data"/QUORBEL.*
cd "$data"
exec "$build/main/paytable"
