#!/usr/bin/env bash
# The main job: the foundation demo in a fresh directory with ./log, private
# config and pipe directories, "\n" on stdin.
#   main_job.sh <dir of foundation_demo> <source dir>
set -euo pipefail
bin="$1/foundation_demo"
src="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log" "$work/config" "$work/pipes"
chmod 700 "$work/pipes"
cd "$work"
printf '\n' | XDG_CONFIG_HOME="$work/config" TAVIK_PIPE_DIR="$work/pipes" \
  "$bin" "$src/tests/fixtures/lng/demo.dat"
