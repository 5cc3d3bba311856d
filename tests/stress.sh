#!/usr/bin/env bash
# tests/stress.sh [PRESET]: the whole suite from a fresh build directory
# (build/stress-PRESET, configured with the preset's settings), each test
# run up to three times in random order at twice as many jobs as cores,
# while a clean build of another preset (build/stress-load) keeps the
# machine busy.  Prints the failing tests; exits 1 when any failed.
#
# STRESS_REPEAT overrides the number of runs (default 3).  A compiler
# launcher from CMAKE_CXX_COMPILER_LAUNCHER speeds up the fresh build; the
# load build never uses one, so that it really compiles.
set -uo pipefail

preset=${1:-release}
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src" || exit 2
cores=$(nproc)
jobs=$((2 * cores))
repeat=${STRESS_REPEAT:-3}
dir=build/stress-$preset
load_dir=build/stress-load
load_preset=asan
[[ $preset == asan ]] && load_preset=release

work=$(mktemp -d)
chmod 700 "$work"
load_pid=
cleanup() {
  if [[ -n $load_pid ]]; then
    kill -- "-$load_pid" 2>/dev/null
    wait "$load_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

start=$SECONDS
echo "=== configure and build $dir"
rm -rf "$dir"
cmake --preset "$preset" -B "$dir" >"$work/configure.log" 2>&1 || { tail -n 30 "$work/configure.log"; exit 2; }
cmake --build "$dir" -j"$cores" >"$work/build.log" 2>&1 || { tail -n 50 "$work/build.log"; exit 2; }
echo "=== built in $((SECONDS - start)) s"

# The load: clean rebuilds of another preset, one after the other, in a
# process group of their own so that the end stops all of it.
rm -rf "$load_dir"
set -m
(
  unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
  export CCACHE_DISABLE=1
  cmake --preset "$load_preset" -B "$load_dir" >/dev/null 2>&1 || exit 1
  while :; do
    cmake --build "$load_dir" --target clean >/dev/null 2>&1
    nice cmake --build "$load_dir" -j"$cores" >/dev/null 2>&1
  done
) &
load_pid=$!
set +m

echo "=== ctest -j$jobs --schedule-random --repeat until-fail:$repeat (load: $load_preset build in $load_dir)"
test_start=$SECONDS
mkdir -p "$work/run" "$work/home"
chmod 700 "$work/run" "$work/home"
XDG_RUNTIME_DIR=$work/run HOME=$work/home \
  ctest --preset "$preset" --test-dir "$dir" -j"$jobs" --schedule-random --repeat until-fail:"$repeat" \
  --output-on-failure </dev/null >"$work/ctest.log" 2>&1
rc=$?
elapsed=$((SECONDS - test_start))
cp "$work/ctest.log" "$dir/stress-ctest.log"

grep -E "tests passed|tests failed" "$work/ctest.log" | tail -n 1
echo "=== tests: $elapsed s (at most $repeat runs of each test), total $((SECONDS - start)) s"
if ((rc != 0)); then
  echo "=== failing tests:"
  sed -n '/The following tests FAILED:/,$p' "$work/ctest.log" | tail -n +2 | grep -E '^\s+[0-9]+ - ' || true
  echo "=== full log: $dir/stress-ctest.log"
  exit 1
fi
echo "=== stress passed"
