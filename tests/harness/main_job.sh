#!/usr/bin/env bash
# The main job.
# 1. The foundation demo in a fresh directory with ./log, private config and
#    pipe directories, "\n" on stdin.
# 2. zel /s prog.js in console mode against the programmer simulator on a
#    pseudo-terminal: the script selects the 27C256, loads a HEX file,
#    programs and compares; its console output is shown.  The simulated
#    device's memory must equal the data file.
#   main_job.sh <build dir> <source dir>
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== foundation"
mkdir -p "$work/demo/log" "$work/config" "$work/pipes" "$work/run"
chmod 700 "$work/pipes" "$work/run"
(cd "$work/demo" && printf '\n' | XDG_CONFIG_HOME="$work/config" TAVIK_PIPE_DIR="$work/pipes" \
  "$build/tests/harness/foundation_demo" "$src/tests/fixtures/lng/demo.dat")

echo "== zel against the programmer simulator"
prog=$work/prog
bash "$src/tests/e2e/progdir.sh" "$prog" "$build" >/dev/null
export XDG_CONFIG_HOME="$work/zelcfg" XDG_RUNTIME_DIR="$work/run" TAVIK_PIPE_DIR="$work/run"
export ZEL_COM_PORTS="COM7=$work/COM7" QT_QPA_PLATFORM=offscreen
"$build/tests/progsim/progsim" --com "$work/COM7" --model 401 --serial 1234 \
  --manifest "$prog/manifest.json" --dump-dir "$work/dump" --log "$work/sim.log" &
sim_pid=$!
for _ in $(seq 1500); do [[ -e $work/COM7 ]] && break; sleep 0.02; done

cd "$prog"
head -c 32768 /dev/urandom > image.bin
srec_cat image.bin -binary -o data.hex -intel -obs 16 -crlf
cat > prog.js <<'JS'
with(tavik){ chip="27C256"; load("data.hex",0,-1,0,true); program(0,-1); compare(0,-1); }
JS
echo "prog.js: $(cat prog.js)"
# Console mode asks before programming; the answer is Y.  Progress lines end
# in CR; show the last state of each.
printf 'y\n' | timeout 120 ./zel /s prog.js | tr '\r' '\n' | grep -v '%$'
kill -USR1 "$sim_pid"
for _ in $(seq 600); do [[ -s $work/dump/EPROM27.main.bin ]] && break; sleep 0.05; done
cmp "$work/dump/EPROM27.main.bin" image.bin
echo "device memory equals data.hex: $(wc -c < image.bin) bytes"
