#!/usr/bin/env bash
# Starts paytable on a fresh copy of the sample data, so the shipped files stay as they are.
set -eu
build=$(realpath "$1") data=$2
mkdir -p "$data"
"$build/examples/make_sample_data" "$data"
cd "$data"
exec "$build/app/paytable"
