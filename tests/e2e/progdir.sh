#!/usr/bin/env bash
# progdir.sh DIR [BUILD_DIR]: a program directory for end-to-end runs.
# zel follows /proc/self/exe to find its files, so the programs are copied,
# not linked: zel, zel_stubhost and kestrServer (when built), a translation
# base, and a copy of the build's device library of tests/fixtures/mkdevlib.py
# (ZEL_FIXTURE_LIB, or BUILD_DIR/tests/fixtures/devlib), whose manifest.json
# gives the simulator (progsim --manifest) the same devices.
set -euo pipefail
dir=${1:?usage: progdir.sh DIR [BUILD_DIR]}
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-${ZEL_BUILD_DIR:-$src/build/release}}
mkdir -p "$dir"
cp "$build/app/zel" "$dir/zel"
cp "$build/tests/harness/zel_stubhost" "$dir/zel_stubhost"
if [[ -x $build/server/kestrServer ]]; then
  cp "$build/server/kestrServer" "$dir/kestrServer"
fi
cp "$src/data/lng.dat" "$dir/lng.dat"
lib=${ZEL_FIXTURE_LIB:-$build/tests/fixtures/devlib}
if [[ ! -f $lib/manifest.json ]]; then
  echo "progdir.sh: no device library in $lib (build the fixture_devlib target)" >&2
  exit 1
fi
cp -r "$lib/." "$dir/"
