#!/usr/bin/env bash
# Scripts end to end: zel /s in console and gang mode against progsim on a
# pty (COM7) with the generator's 27C256, in a program directory.
# Prints "ok <case>" per case; any failure ends the script with 1.
#   script_e2e.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
src=$(cd "${2:?source dir}" && pwd) || exit 1
sim=$build/tests/progsim/progsim
listen=$build/tests/harness/pipe_listen

# sun_path holds 107 bytes: a short directory, never the build tree.
D=$(mktemp -d /tmp/zs.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$D"
}
trap cleanup EXIT

prog=$D/prog
bash "$src/tests/e2e/progdir.sh" "$prog" "$build" || { echo "FAIL progdir"; exit 1; }
# The store as the settings backend reads it: no confirmation before
# programming.
mkdir -p "$D/cfg/Ardo Ltd." "$D/run"
chmod 700 "$D/run"
printf '[General]\nRegVersion=1\noptPrgConf=0\n' >"$D/cfg/Ardo Ltd./Tavik Quillon.ini"
export XDG_CONFIG_HOME=$D/cfg XDG_RUNTIME_DIR=$D/run TAVIK_PIPE_DIR=$D/run
export ZEL_COM_PORTS="COM7=$D/COM7" QT_QPA_PLATFORM=offscreen
cd "$prog" || exit 1

source "$(dirname "$0")/cases.sh"
check() {  # check NAME STATUS DETAIL
  if [[ $2 == 0 ]]; then ok "$1"; else fail "$1" "$3"; fi
}

start_sim() {  # start_sim ARGS...: the simulator on COM7 until stop_sim
  "$sim" --com "$D/COM7" --model 401 --serial 1234 --manifest "$prog/manifest.json" "$@" &
  pids+=($!)
  for _ in $(seq 1500); do [[ -e $D/COM7 ]] && return 0; sleep 0.02; done
  echo "FAIL simulator did not start"
  exit 1
}
stop_sim() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  pids=()
  rm -f "$D/COM7"
}
# console OUT SCRIPT: ./zel /s SCRIPT; stdout split at "\n" and "\r" into
# OUT, stderr into OUT.err, the exit code in $rc.
console() {
  local out=$1
  timeout 120 ./zel /s "$2" >"$out.raw" 2>"$out.err"
  rc=$?
  tr '\r' '\n' <"$out.raw" >"$out"
}
# gang OUT SCRIPT: ./zel /z 2 /p COM7 /s SCRIPT with pipe_listen 2; the
# listener's lines into OUT, zel's output into OUT.zel, zel's exit code in $rc.
gang() {
  local out=$1 lp
  rm -f "$out.ready"
  "$listen" 2 30000 >"$out" 2>"$out.ready" &
  lp=$!
  for _ in $(seq 1500); do grep -q listening "$out.ready" 2>/dev/null && break; sleep 0.02; done
  timeout 120 ./zel /z 2 /p COM7 /s "$2" >"$out.zel" 2>&1
  rc=$?
  wait $lp
}
# in_order FILE LINE...: each LINE (exact; "~RE" for a regular expression)
# is a line of FILE after the previous one.
in_order() {
  local file=$1; shift
  awk 'BEGIN { n = ARGC - 1; for (i = 1; i < ARGC; ++i) want[i] = ARGV[i]; ARGC = 1; k = 1 }
       function hit(w, l) { return substr(w, 1, 1) == "~" ? l ~ substr(w, 2) : l == w }
       k <= n && hit(want[k], $0) { ++k }
       END { exit k <= n ? 1 : 0 }' "$@" <"$file"
}
# pipe_order FILE LINE...: as in_order, and every other message is a "log:"
# one (a line without a tag continues a multi-line message).
pipe_order() {
  local file=$1; shift
  awk 'BEGIN { n = ARGC - 1; for (i = 1; i < ARGC; ++i) want[i] = ARGV[i]; ARGC = 1; k = 1; bad = 0 }
       function hit(w, l) { return substr(w, 1, 1) == "~" ? l ~ substr(w, 2) : l == w }
       k <= n && hit(want[k], $0) { ++k; next }
       /^(sn|err|ctrl|nvsbl):/ { bad = 1 }
       END { exit k <= n || bad ? 1 : 0 }' "$@" <"$file"
}
last_is() { [[ $(tail -1 "$1") == "$2" ]]; }
show() { for f in "$@"; do echo "--- $f"; cat "$f" 2>/dev/null; done | tr '\r' '\n' | grep -v '%$'; }

# Data with a gap, so the fill of the comparison matters.
srec_cat -generate 0 0x5000 -random -generate 0x6000 0x7F00 -constant 0x3C -o data.hex -intel ||
  { echo "FAIL srec_cat"; exit 1; }
srec_cat data.hex -intel -fill 0xFF 0 0x8000 -o "$D/data.bin" -binary
cat >prog.js <<'JS'
with(tavik){ chip="27C256"; load("data.hex",0,-1,0,true); program(0,-1); compare(0,-1); }
JS

# --- a passing run, console and gang ---
start_sim --dump-dir "$D/dump"
console "$D/pass" prog.js
[[ $rc == 0 ]] && in_order "$D/pass" 'chip = "27C256"' 'load("data.hex",0x0,0xffffffff,0x0,true)...' \
  'File Load data.hex ok' 'program(0,-1)...' '~^program [0-9]+%$' 'Write ROM  ok' 'compare(0,-1)...' 'Compare Rom  ok'
check console_pass $? "rc=$rc $(show "$D/pass" "$D/pass.err")"

kill -USR1 "${pids[0]}"
same=1
for _ in $(seq 1500); do
  cmp -s "$D/dump/EPROM27.main.bin" "$D/data.bin" && { same=0; break; }
  sleep 0.02
done
check console_pass_device_memory $same "$(cmp "$D/dump/EPROM27.main.bin" "$D/data.bin" 2>&1)"

gang "$D/gpass" prog.js
[[ $rc == 0 ]] && pipe_order "$D/gpass" 'sn: 1234' 'log:chip = "27C256"' \
  'log:load("data.hex",0x0,0xffffffff,0x0,true)...' 'log:program(0,-1)...' '~^log:program [0-9]+%$' \
  'log:compare(0,-1)...' 'ctrl:Script pass' 'nvsbl:End process' && last_is "$D/gpass" 'nvsbl:End process'
check gang_pass $? "rc=$rc $(show "$D/gpass" "$D/gpass.zel")"
stop_sim

# --- verification fails at 0x10 ---
start_sim --rule 'ackmsg kind=2 addr=000010 on=write'
gang "$D/gverify" prog.js
[[ $rc == 1 ]] && pipe_order "$D/gverify" 'sn: 1234' 'err:program error' 'nvsbl:End process' &&
  last_is "$D/gverify" 'nvsbl:End process' && ! grep -q 'compare(' "$D/gverify"
check gang_verify_fails $? "rc=$rc $(show "$D/gverify" "$D/gverify.zel")"
console "$D/verify" prog.js
[[ $rc == 1 ]] && grep -qx 'Write ROM  err' "$D/verify" && ! grep -q 'compare(' "$D/verify"
check console_verify_fails $? "rc=$rc $(show "$D/verify" "$D/verify.err")"
stop_sim

# --- the device differs from data.hex in one byte: programmed from a copy
# with that byte changed, then loaded and compared without programming ---
python3 - "$D/data.bin" "$D/diff.bin" <<'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read())
b[0x1234] &= 0x0F  # programming only clears bits
b[0x1234] ^= 0x01
open(sys.argv[2], "wb").write(b)
PY
srec_cat "$D/diff.bin" -binary -o diff.hex -intel
cat >diffprog.js <<'JS'
with(tavik){ chip="27C256"; load("diff.hex",0,-1,0,true); program(0,-1); }
JS
cat >cmp.js <<'JS'
with(tavik){ chip="27C256"; load("data.hex",0,-1,0,true); compare(0,-1); }
JS
start_sim
console "$D/diffprog" diffprog.js
if [[ $rc == 0 ]]; then
  gang "$D/gcmp" cmp.js
  [[ $rc == 1 ]] && pipe_order "$D/gcmp" 'sn: 1234' 'log:compare(0,-1)...' 'err:compare error' 'nvsbl:End process' &&
    last_is "$D/gcmp" 'nvsbl:End process'
  check gang_compare_fails $? "rc=$rc $(show "$D/gcmp" "$D/gcmp.zel")"
else
  fail gang_compare_fails "programming the changed copy: rc=$rc $(show "$D/diffprog")"
fi
stop_sim

# --- script errors, no chip, an unknown chip ---
start_sim
printf 'with(tavik){\nchip="27C256";\nprogram(100,1ff);\n}\n' >bad.js
console "$D/bad" bad.js
[[ $rc == 1 ]] && in_order "$D/bad" 'Script error detected at line 2.' 'Source line: program(100,1ff);' \
  '~^Description: SyntaxError'
check console_syntax_error $? "rc=$rc $(show "$D/bad" "$D/bad.err")"
gang "$D/gbad" bad.js
[[ $rc == 1 ]] && pipe_order "$D/gbad" 'sn: 1234' 'log:Script error detected at line 2.' \
  'log:Source line: program(100,1ff);' '~^log:Description: SyntaxError' 'err:script error' 'nvsbl:End process' &&
  last_is "$D/gbad" 'nvsbl:End process'
check gang_syntax_error $? "rc=$rc $(show "$D/gbad" "$D/gbad.zel")"

echo 'tavik.program(0,-1);' >nochip.js
console "$D/nochip" nochip.js
[[ $rc == 1 ]] && grep -qx 'Chip is not set' "$D/nochip"
check console_no_chip $? "rc=$rc $(show "$D/nochip" "$D/nochip.err")"
gang "$D/gnochip" nochip.js
[[ $rc == 1 ]] && pipe_order "$D/gnochip" 'sn: 1234' 'err:program error' 'nvsbl:End process' &&
  last_is "$D/gnochip" 'nvsbl:End process'
check gang_no_chip $? "rc=$rc $(show "$D/gnochip" "$D/gnochip.zel")"

echo 'with(tavik){ chip="NOPE"; program(0,-1); }' >nope.js
console "$D/nope" nope.js
[[ $rc == 1 ]] && grep -qx 'Unknown chip name NOPE' "$D/nope" && ! grep -q 'program(' "$D/nope"
check console_unknown_chip $? "rc=$rc $(show "$D/nope" "$D/nope.err")"
gang "$D/gnope" nope.js
[[ $rc == 1 ]] && pipe_order "$D/gnope" 'sn: 1234' 'err:set chip error' 'nvsbl:End process' &&
  last_is "$D/gnope" 'nvsbl:End process' && ! grep -q 'program(' "$D/gnope"
check gang_unknown_chip $? "rc=$rc $(show "$D/gnope" "$D/gnope.zel")"

# --- Ctrl+C ends a script that loops in script code ---
printf 'tavik.chip="27C256";\nwhile (true) {}\n' >loop.js
./zel /s loop.js >"$D/loop.raw" 2>"$D/loop.err" &
zp=$!
for _ in $(seq 3000); do grep -q 'chip = "27C256"' "$D/loop.raw" && break; sleep 0.02; done
kill -INT $zp
for _ in $(seq 3000); do kill -0 $zp 2>/dev/null || break; sleep 0.02; done
if kill -0 $zp 2>/dev/null; then
  kill -9 $zp
  fail console_ctrl_c "still running after Ctrl+C"
else
  wait $zp
  rc=$?
  tr '\r' '\n' <"$D/loop.raw" >"$D/loop"
  [[ $rc == 1 ]] && in_order "$D/loop" 'chip = "27C256"' '^C' '~^Script error detected at line' \
    'Description: Error: Interrupted'
  check console_ctrl_c $? "rc=$rc $(show "$D/loop" "$D/loop.err")"
fi
stop_sim

exit $failed
