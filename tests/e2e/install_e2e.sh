#!/usr/bin/env bash
# The built program and the installed program directory.
# 1. zel in the build tree, run from another directory: /? prints the usage
#    and then the device-library message, with no language-base error.
# 2. cmake --install lays out a program directory (zel, kestrServer, lng.dat,
#    no device library); with the generator's library copied in, zel /s runs
#    a program-and-compare script against the simulator, and the simulated
#    device's memory equals the data file.
# Prints "ok <case>" per case; any failure ends the script with 1.
#   install_e2e.sh BUILD_DIR SOURCE_DIR CMAKE
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
src=$(cd "${2:?source dir}" && pwd) || exit 1
cmake=${3:?cmake}

# sun_path holds 107 bytes: a short directory, never the build tree.
D=$(mktemp -d /tmp/zi.XXXXXX)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$D"
}
trap cleanup EXIT
mkdir -p "$D/cfg" "$D/run" "$D/elsewhere"
chmod 700 "$D/run"
export XDG_CONFIG_HOME=$D/cfg XDG_RUNTIME_DIR=$D/run TAVIK_PIPE_DIR=$D/run
export ZEL_COM_PORTS="COM7=$D/COM7" QT_QPA_PLATFORM=offscreen

source "$(dirname "$0")/cases.sh"

out=$(cd "$D/elsewhere" && timeout 60 "$build/app/zel" '/?' 2>/dev/null)
rc=$?
if [[ $rc == 1 ]] && [[ $(head -1 <<<"$out") == 'Synatax: zel.exe  [options] [filename]' ]] \
   && [[ $(tail -1 <<<"$out") == 'Device Database loading error' ]] && ! grep -q 'Lang' <<<"$out"; then
  ok built_zel_starts
else
  fail built_zel_starts "rc=$rc out=$out"
fi

prog=$D/prog
if ! "$cmake" --install "$build" --prefix "$prog" >"$D/install.log" 2>&1; then
  fail install "$(cat "$D/install.log")"
  exit 1
fi
missing=
for f in zel kestrServer lng.dat; do [[ -f $prog/$f ]] || missing+=" $f"; done
if [[ -z $missing ]] && cmp -s "$prog/lng.dat" "$src/data/lng.dat" && ! ls "$prog" | grep -q '\.mlb$'; then
  ok install_layout
else
  fail install_layout "missing:$missing files: $(ls "$prog" | tr '\n' ' ')"
fi

lib=${ZEL_FIXTURE_LIB:-$build/tests/fixtures/devlib}
[[ -f $lib/manifest.json ]] || { fail library "no device library in $lib"; exit 1; }
mkdir -p "$D/lib" && cp -r "$lib/." "$D/lib/"
cp "$D"/lib/qm401.* "$D"/lib/qm505.* "$prog/"
"$build/tests/progsim/progsim" --com "$D/COM7" --model 401 --serial 1234 --manifest "$D/lib/manifest.json" \
  --dump-dir "$D/dump" --log "$D/sim.log" &
sim_pid=$!
for _ in $(seq 500); do [[ -e $D/COM7 ]] && break; sleep 0.02; done

cd "$prog" || exit 1
head -c 32768 /dev/urandom >image.bin
srec_cat image.bin -binary -o data.hex -intel -obs 16 -crlf
echo 'with(tavik){ chip="27C256"; load("data.hex",0,-1,0,true); program(0,-1); compare(0,-1); }' >prog.js
printf 'y\n' | timeout 120 ./zel /s prog.js >"$D/run.out" 2>&1
rc=$?
kill -USR1 "$sim_pid"
same=1
for _ in $(seq 200); do cmp -s "$D/dump/EPROM27.main.bin" image.bin && { same=0; break; }; sleep 0.05; done
if [[ $rc == 0 ]] && grep -q 'Write ROM  ok' "$D/run.out" && grep -q 'Compare Rom  ok' "$D/run.out" \
   && [[ $same == 0 ]]; then
  ok installed_zel_programs
else
  fail installed_zel_programs "rc=$rc out=$(tr '\r' '\n' <"$D/run.out" | grep -v '%$')"
fi
exit $failed
