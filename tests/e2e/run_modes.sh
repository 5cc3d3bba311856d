#!/usr/bin/env bash
# The run modes of zel end to end: window-less runs in a program directory
# against the programmer simulator.  Prints "ok <case>" per case; any
# failure ends the script with 1.
#   run_modes.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=${1:?build dir}
src=${2:?source dir}
sim=$build/tests/progsim/progsim
listen=$build/tests/harness/pipe_listen

work=$(mktemp -d /tmp/zel-e2e.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

prog=$work/prog
bash "$src/tests/e2e/progdir.sh" "$prog" "$build"
mkdir -p "$work/cfg" "$work/run" "$work/usb"
chmod 700 "$work/run"
export XDG_CONFIG_HOME=$work/cfg XDG_RUNTIME_DIR=$work/run TAVIK_PIPE_DIR=$work/run
export ZEL_COM_PORTS="COM7=$work/COM7" ZEL_USB_BACKEND=sim:$work/usb
export QT_QPA_PLATFORM=offscreen
cd "$prog"

source "$(dirname "$0")/cases.sh"

stop_sims() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  pids=()
  rm -f "$work/COM7" "$work"/usb/*
}
start_listen() {  # start_listen N TIMEOUT_MS OUTFILE: pipe_listen in the background, once it listens; pid in $lp
  rm -f "$3.ready"
  "$listen" "$1" "$2" >"$3" 2>"$3.ready" &
  lp=$!
  for _ in $(seq 1500); do grep -q listening "$3.ready" 2>/dev/null && break; sleep 0.02; done
}
run() {  # run OUTFILE CMD...: stdout and stderr to OUTFILE, the exit code in $rc
  local out=$1; shift
  timeout 60 "$@" >"$out" 2>&1
  rc=$?
}

# --- no simulator needed ---
run "$work/z3" ./zel /z 3
[[ $rc == 1 && $(cat "$work/z3") == "/s is missing for  /z option" ]] && ok "z_without_s" \
  || fail z_without_s "rc=$rc out=$(cat "$work/z3")"

run "$work/nope" ./zel -s nope.js
[[ $rc == 1 ]] && grep -q "Script not found: nope.js" "$work/nope" && ok "script_not_found" \
  || fail script_not_found "rc=$rc out=$(cat "$work/nope")"

mv lng.dat lng.away
echo read > t.js
run "$work/nolng" ./zel /s t.js
mv lng.away lng.dat
[[ $rc == 1 ]] && grep -q "Language database loading error" "$work/nolng" && ok "no_language_base" \
  || fail no_language_base "rc=$rc out=$(cat "$work/nolng")"

# --- against the simulator: COM7 serial 1234 and a USB stand-in serial 77 ---
"$sim" --com "$work/COM7" --model 401 --serial 1234 --manifest "$prog/manifest.json" --log "$work/com.log" &
pids+=($!)
"$sim" --usb "$work/usb/a.usb" --model 401 --serial 77 --manifest "$prog/manifest.json" --log "$work/usb.log" &
pids+=($!)
for _ in $(seq 1500); do [[ -e $work/COM7 && -e $work/usb/a.usb ]] && break; sleep 0.02; done

run "$work/help" ./zel '/?'
if [[ $rc == 0 ]] && head -1 "$work/help" | grep -q '^Synatax: zel.exe  \[options\] \[filename\]$' \
   && grep -q 'RX 50' "$work/com.log" "$work/usb.log" && grep -q 'RX 30 SEL' "$work/com.log" "$work/usb.log"; then
  ok "help"
else
  fail help "rc=$rc out=$(cat "$work/help")"
fi

run "$work/scan" ./zel /i
if [[ $rc == 1 ]] && grep -qx 'COM7 SN: 1234' "$work/scan" && grep -qx 'USB0 SN: 77' "$work/scan" \
   && [[ $(grep -n 'COM7 SN' "$work/scan" | cut -d: -f1) -lt $(grep -n 'USB0 SN' "$work/scan" | cut -d: -f1) ]]; then
  ok "scan"
else
  fail scan "rc=$rc out=$(cat "$work/scan")"
fi

start_listen 0 30000 "$work/scan0"
run "$work/scan0.zel" ./zel /i /z 0
for _ in $(seq 1500); do grep -qx 'log:Scan end' "$work/scan0" && break; sleep 0.02; done
kill $lp 2>/dev/null; wait $lp 2>/dev/null
if grep -qx 'log:COM7 SN: 1234' "$work/scan0" && grep -qx 'log:USB0 SN: 77' "$work/scan0" \
   && grep -qx 'log:Scan end' "$work/scan0"; then
  ok "scan_gang"
else
  fail scan_gang "rc=$rc got=$(cat "$work/scan0")"
fi

run "$work/com9" ./zel /p COM9 /s t.js
[[ $rc == 1 ]] && grep -q "Open port error: COM9" "$work/com9" && ok "open_port_error" \
  || fail open_port_error "rc=$rc out=$(cat "$work/com9")"

echo read > read.js
start_listen 2 20000 "$work/gang2"
run "$work/gang2.zel" ./zel_stubhost /z 2 /p COM7 /s read.js
wait $lp
if [[ $rc == 0 ]] && grep -q '^sn: 1234' "$work/gang2" && grep -q '^log:read [0-9]*%' "$work/gang2" \
   && grep -qx 'ctrl:Script pass' "$work/gang2" && [[ $(tail -1 "$work/gang2") == "nvsbl:End process" ]]; then
  ok "gang_read_pass"
else
  fail gang_read_pass "rc=$rc got=$(cat "$work/gang2") out=$(cat "$work/gang2.zel")"
fi

stop_sims
"$sim" --com "$work/COM7" --model 401 --serial 1234 --manifest "$prog/manifest.json" --rule 'status code=05 on=read' \
  --log "$work/fail.log" &
pids+=($!)
for _ in $(seq 1500); do [[ -e $work/COM7 ]] && break; sleep 0.02; done
start_listen 2 20000 "$work/gang2f"
run "$work/gang2f.zel" ./zel_stubhost /z 2 /p COM7 /s read.js
wait $lp
if [[ $rc == 1 ]] && grep -qx 'err:read error' "$work/gang2f" && [[ $(tail -1 "$work/gang2f") == "nvsbl:End process" ]]; then
  ok "gang_read_fail"
else
  fail gang_read_fail "rc=$rc got=$(cat "$work/gang2f") out=$(cat "$work/gang2f.zel")"
fi

stop_sims
"$sim" --com "$work/COM7" --model 401 --serial 1234 --manifest "$prog/manifest.json" --baud 9600 \
  --log "$work/paced.log" &
pids+=($!)
for _ in $(seq 1500); do [[ -e $work/COM7 ]] && break; sleep 0.02; done
timeout 120 ./zel_stubhost /p COM7 /s read.js >"$work/ctrlc" 2>&1 &
zp=$!
# The read's progress (" N%") has begun: the interrupt comes in the middle of
# it (the paced read takes half a minute).  Exit code 1, not death by the
# signal: the operation was aborted and the program ended on its own.
for _ in $(seq 1500); do grep -q '[0-9]%' "$work/ctrlc" 2>/dev/null && break; sleep 0.02; done
kill -INT $zp
wait $zp
rc=$?
if [[ $rc == 1 ]] && grep -q '\^C' "$work/ctrlc" && grep -q 'Read ROM  Aborted' "$work/ctrlc" \
   && ! grep -q 'read 100%' "$work/ctrlc"; then
  ok "ctrl_c"
else
  fail ctrl_c "rc=$rc out=$(tr '\r' '\n' < "$work/ctrlc")"
fi

exit $failed
