#!/usr/bin/env bash
# The programmer start-up end to end: startprobe against progsim over a pty
# (COM7) and the USB stand-in, with a copy of the build's generated device
# library (ZEL_FIXTURE_LIB, or BUILD_DIR/tests/fixtures/devlib).
#   startup_e2e.sh BUILD_DIR SOURCE_DIR CASE
# CASE: scan (console and gang scan), monitor (monitor upload, then none),
# commands (command layer: program, read, save, compare, reload, autoprog).
# Prints "ok <check>" per check; any failure ends with 1.
set -uo pipefail
build=${1:?build dir}
src=${2:?source dir}
case_=${3:?case}
sim=$build/tests/progsim/progsim
probe=$build/tests/harness/startprobe

# sun_path holds 107 bytes: a short directory, never the build tree.
D=$(mktemp -d /tmp/zs.XXXXXX)
FX=$D/fx
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$D"
}
trap cleanup EXIT
lib=${ZEL_FIXTURE_LIB:-$build/tests/fixtures/devlib}
cp -r "$lib" "$FX" && [[ -f $FX/manifest.json ]] || { echo "FAIL no fixture library in $lib"; exit 1; }
export ZEL_COM_PORTS="COM7=$D/COM7" ZEL_USB_BACKEND=sim:$D XDG_RUNTIME_DIR=$D TAVIK_PIPE_DIR=$D
chmod 700 "$D"

source "$(dirname "$0")/cases.sh"
check() {  # check NAME CONDITION-STATUS DETAIL
  if [[ $2 == 0 ]]; then ok "$1"; else fail "$1" "$3"; fi
}
wait_for() {  # wait_for PATH...: until every path exists (30 s)
  for _ in $(seq 1500); do
    local all=1
    for f in "$@"; do [[ -e $f ]] || all=0; done
    [[ $all == 1 ]] && return 0
    sleep 0.02
  done
  return 1
}
start_sim() {  # start_sim ARGS...: one simulator in the background
  "$sim" "$@" &
  pids+=($!)
}
stop_sims() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  pids=()
}
run() {  # run OUTFILE CMD...: stdout to OUTFILE, the exit code in $rc
  local out=$1; shift
  timeout 120 "$@" >"$out" 2>"$out.err"
  rc=$?
}
# in_order FILE REGEX...: each regex matches a line after the previous match.
in_order() {
  local file=$1; shift
  awk -v n=$# 'BEGIN { for (i = 1; i < ARGC; ++i) re[i] = ARGV[i]; ARGC = 1; k = 1 }
       k <= n && $0 ~ re[k] { ++k }
       END { exit k <= n ? 1 : 0 }' "$@" <"$file"
}

case $case_ in
scan)
  start_sim --com "$D/COM7" --model 401 --serial 1234
  start_sim --usb "$D/a.usb" --model 401 --serial 77
  wait_for "$D/COM7" "$D/a.usb" || fail sims "not started"

  run "$D/scan" "$probe" --lib "$FX" --scan
  [[ $rc == 1 && $(cat "$D/scan") == $'COM7 SN: 1234\nUSB0 SN: 77' ]]
  check scan_console $? "rc=$rc out=$(cat "$D/scan" "$D/scan.err")"

  # One message is one connection: with a child per connection the appends
  # could overtake each other, so one child at a time (the backlog keeps
  # the order).
  socat -u "UNIX-LISTEN:$D/TavikPipe0,fork,max-children=1" "OPEN:$D/got,creat,append" &
  pids+=($!)
  wait_for "$D/TavikPipe0" || fail socat "no listener"
  run "$D/gang" "$probe" --lib "$FX" --scan --gang 0
  want=$'log:COM7 SN: 1234\nlog:USB0 SN: 77\nlog:Scan end'
  for _ in $(seq 1500); do
    [[ -e $D/got && $(tr '\0' '\n' <"$D/got") == "$want" ]] && break
    sleep 0.02
  done
  [[ $rc == 1 && $(tr '\0' '\n' <"$D/got") == "$want" ]]
  check scan_gang $? "rc=$rc got=$(tr '\0' '|' <"$D/got" 2>/dev/null)"
  ;;

monitor)
  start_sim --com "$D/COM7" --model 401 --serial 1234 --fw 7.01a --manifest "$FX/manifest.json" --log "$D/m.log"
  wait_for "$D/COM7" || fail sim "not started"

  run "$D/first" "$probe" --lib "$FX" --port COM7 --frame-created
  [[ $rc == 0 ]] && grep -qx 'model=1 sn=1234 chip=155RE3' "$D/first"
  check monitor_probe $? "rc=$rc out=$(cat "$D/first" "$D/first.err")"

  # The loader is missing (code 2), comes through "system    ", then the
  # monitor, and the next identification reports the new version.
  grep -A1 '^RX 30 SEL .*name="QM401MON  "' "$D/m.log" | head -2 | tail -1 | grep -q '^TX 20 code=02'
  check monitor_loader_missing $? "$(grep -A1 QM401MON "$D/m.log" | head -2)"
  in_order "$D/m.log" '^RX 30 SEL .*name="QM401MON  "' '^TX 20 code=02' '^RX 30 SEL .*name="system    "' \
    '^RX 80 UPLOAD ' '^RX 30 SEL .*name="QM401MON  "' '^RX 80 UPLOAD ' '^MONITOR complete 0\.\.32767 pers=ok' \
    '^TX 20 code=04 .*banner="QM-401 v7\.02a'
  check monitor_log_order $? "$(grep -v '^RX 80 UPLOAD\|^TX 80' "$D/m.log")"
  [[ $(grep -c '^MONITOR complete' "$D/m.log") == 1 ]]
  check monitor_once $? "$(grep '^MONITOR' "$D/m.log")"

  uploads=$(grep -c '^RX 80 UPLOAD' "$D/m.log")
  banners=$(grep -c 'banner="QM-401 v7\.02a' "$D/m.log")
  run "$D/second" "$probe" --lib "$FX"
  [[ $rc == 0 ]] && grep -qx 'model=1 sn=1234 chip=155RE3' "$D/second" &&
    [[ $(grep -c 'banner="QM-401 v7\.02a' "$D/m.log") -gt $banners &&
       $(grep -c '^RX 80 UPLOAD' "$D/m.log") == "$uploads" ]] && ! grep -q '^MONITOR \(bad\|incomplete\)' "$D/m.log"
  check monitor_second_run_uploads_nothing $? "rc=$rc out=$(cat "$D/second" "$D/second.err")"
  ;;

commands)
  module=$(python3 -c 'import json,sys
for d in json.load(open(sys.argv[1]))["qm401.mlb"]["devices"]:
    if d["name"] == "27C256": print(d["module"].rstrip())' "$FX/manifest.json")
  start_sim --com "$D/COM7" --model 401 --serial 1234 --manifest "$FX/manifest.json" --dump-dir "$D/dump" \
    --log "$D/c.log"
  wait_for "$D/COM7" || fail sim "not started"
  srec_cat -generate 0 0x8000 -random -o "$D/a.hex" -intel && srec_cat "$D/a.hex" -intel -o "$D/a.bin" -binary ||
    fail srec_cat "no data file"

  run "$D/prog" "$probe" --lib "$FX" --port COM7 --chip 27C256 --then "load $D/a.hex" program read "save $D/b.hex" \
    compare
  [[ $rc == 0 ]] && grep -qx 'Write ROM  ok' "$D/prog" && grep -q '^Read .*ok$' "$D/prog" &&
    grep -q '^Compare .*ok$' "$D/prog"
  check commands_program_read_compare $? "rc=$rc out=$(cat "$D/prog" "$D/prog.err")"
  srec_cmp "$D/b.hex" -intel -fill 0xFF 0 0x8000 "$D/a.hex" -intel -fill 0xFF 0 0x8000 >/dev/null
  check commands_saved_file $? "b.hex differs from a.hex"

  kill -USR1 "${pids[0]}"
  dumped=1
  for _ in $(seq 1500); do
    cmp -s "$D/dump/$module.main.bin" "$D/a.bin" && { dumped=0; break; }
    sleep 0.02
  done
  check commands_device_memory $dumped "$(ls -l "$D/dump" 2>&1)"

  run "$D/reload" "$probe" --lib "$FX" --port COM7 --chip 27C256 --then read reload
  [[ $rc == 1 ]] && grep -q 'File to reload not selected' "$D/reload"
  check commands_reload_without_file $? "rc=$rc out=$(cat "$D/reload" "$D/reload.err")"

  # The third write fails: the autoprogramming run stops before its compare.
  stop_sims
  rm -f "$D/COM7"
  start_sim --com "$D/COM7" --model 401 --serial 1234 --manifest "$FX/manifest.json" \
    --rule 'ackmsg kind=2 on=write nth=3' --log "$D/f.log"
  wait_for "$D/COM7" || fail sim "not restarted"
  run "$D/auto" "$probe" --lib "$FX" --port COM7 --chip 27C256 --then "load $D/a.hex" "autoprog 4 6"
  [[ $rc == 1 ]] && grep -qx 'Write ROM  err' "$D/auto" && ! grep -q '^Compare' "$D/auto" &&
    [[ $(grep -c '^RX 80 WRITE' "$D/f.log") == 3 ]] && ! grep -q '^RX 00 READ' "$D/f.log"
  check commands_autoprog_stops $? "rc=$rc out=$(cat "$D/auto" "$D/auto.err") writes=$(grep -c '^RX 80 WRITE' "$D/f.log")"
  ;;

*)
  echo "unknown case $case_"
  exit 2
  ;;
esac
exit $failed
