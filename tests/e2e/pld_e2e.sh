#!/usr/bin/env bash
# A GAL16V8 end to end: a JEDEC file made by jedutil is programmed by zel /s
# into progsim (pty COM7, the generator's library); the device image equals
# the file's fuses; a file with one fuse changed compares with one
# difference, at that fuse.  Prints "ok <case>" per case; any failure ends
# the script with 1.
#   pld_e2e.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
src=$(cd "${2:?source dir}" && pwd) || exit 1
sim=$build/tests/progsim/progsim

# sun_path holds 107 bytes: a short directory, never the build tree.
D=$(mktemp -d /tmp/zp.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$D"
}
trap cleanup EXIT

prog=$D/prog
bash "$src/tests/e2e/progdir.sh" "$prog" "$build" || { echo "FAIL progdir"; exit 1; }
mkdir -p "$D/cfg/Ardo Ltd." "$D/run"
chmod 700 "$D/run"
printf '[General]\nRegVersion=1\noptPrgConf=0\n' >"$D/cfg/Ardo Ltd./Tavik Quillon.ini"
export XDG_CONFIG_HOME=$D/cfg XDG_RUNTIME_DIR=$D/run TAVIK_PIPE_DIR=$D/run HOME=$D
export ZEL_COM_PORTS="COM7=$D/COM7" QT_QPA_PLATFORM=offscreen
cd "$prog" || exit 1

source "$(dirname "$0")/cases.sh"
check() {  # check NAME STATUS DETAIL
  if [[ $2 == 0 ]]; then echo "ok $1"; else fail "$1" "$3"; fi
}
show() { for f in "$@"; do echo "--- $f"; cat "$f" 2>/dev/null; done | tr '\r' '\n' | grep -v '%$'; }

# fuses.py gen SEED FILE.jed [FUSE]: random fuses through jedutil's binary
# form (the fuse count, 32 bits big-endian, then fuse n at bit n % 8 of byte
# n / 8), with FUSE inverted.  fuses.py image FILE.jed IMAGE: the 512-byte
# device image the file's fuses give on the chip's rows (row r at byte 8r,
# bit k of a row at byte 8r + k / 8, bit k % 8).  fuses.py place FUSE: its
# byte and mask as "%06X %02X".
cat >"$D/fuses.py" <<'PY'
import random, re, sys

COUNT = 2194

def place(n):
    """(row, bit of the row) of fuse n on the GAL16V8."""
    if n < 2048:
        return n % 32, n // 32  # column n % 32 of product term n / 32
    if n < 2056:
        return 60, n - 2048     # XOR
    if n < 2120:
        return 32, n - 2056     # signature
    return 60, n - 2120 + 8     # AC1, PTD, SYN, AC0

def fuses_of(path):
    text = open(path, "rb").read().decode("ascii")
    body = text[text.index("\x02") + 1:text.index("\x03")]
    fields = [f.strip() for f in body.split("*")]
    default = 0
    for f in fields:
        if re.fullmatch(r"F[01]", f):
            default = int(f[1])
    fuses = [default] * COUNT
    for f in fields:
        m = re.fullmatch(r"L(\d+)\s+([01\s]+)", f)
        if m:
            bits = re.sub(r"\s", "", m.group(2))
            start = int(m.group(1))
            fuses[start:start + len(bits)] = [int(b) for b in bits]
    assert len(fuses) == COUNT, len(fuses)
    return fuses

cmd = sys.argv[1]
if cmd == "gen":
    r = random.Random(int(sys.argv[2]))
    fuses = [r.getrandbits(1) for _ in range(COUNT)]
    if len(sys.argv) > 4:
        fuses[int(sys.argv[4])] ^= 1
    packed = bytearray((COUNT + 7) // 8)
    for n, v in enumerate(fuses):
        packed[n // 8] |= v << (n % 8)
    open(sys.argv[3], "wb").write(COUNT.to_bytes(4, "big") + bytes(packed))
elif cmd == "image":
    image = bytearray(512)
    for n, v in enumerate(fuses_of(sys.argv[2])):
        row, k = place(n)
        image[8 * row + k // 8] |= v << (k % 8)
    open(sys.argv[3], "wb").write(bytes(image))
elif cmd == "place":
    row, k = place(int(sys.argv[2]))
    print("%06X %02X" % (8 * row + k // 8, 1 << (k % 8)))
PY
fuses() { python3 "$D/fuses.py" "$@"; }

start_sim() {
  "$sim" --com "$D/COM7" --model 401 --serial 1234 --manifest "$prog/manifest.json" --dump-dir "$D/dump" "$@" &
  pids+=($!)
  for _ in $(seq 250); do [[ -e $D/COM7 ]] && return 0; sleep 0.02; done
  echo "FAIL simulator did not start"
  exit 1
}
console() {  # console OUT SCRIPT: stdout split at "\n" and "\r" into OUT, the exit code in $rc
  timeout 120 ./zel /s "$2" >"$1.raw" 2>"$1.err"
  rc=$?
  tr '\r' '\n' <"$1.raw" >"$1"
}

changed=1234  # an AND-array fuse
fuses gen 7 "$D/gal.bin" && jedutil -convert "$D/gal.bin" gal.jed >/dev/null &&
  fuses gen 7 "$D/one.bin" $changed && jedutil -convert "$D/one.bin" one.jed >/dev/null &&
  fuses image gal.jed "$D/want.bin" || { echo "FAIL jedutil"; exit 1; }
cat >prog.js <<'JS'
with(tavik){ chip="GAL16V8"; load("gal.jed",0,-1,0,true); program(0,-1); compare(0,-1); }
JS
cat >cmp.js <<'JS'
with(tavik){ chip="GAL16V8"; load("one.jed",0,-1,0,true); compare(0,-1); }
JS

start_sim
console "$D/out.prog" prog.js
[[ $rc == 0 ]] && grep -qx 'File Load gal.jed ok' "$D/out.prog" && grep -qx 'Write PLD  ok' "$D/out.prog" &&
  grep -qx 'Compare PLD  ok' "$D/out.prog"
check program $? "rc=$rc $(show "$D/out.prog" "$D/out.prog.err")"

kill -USR1 "${pids[0]}"
same=1
for _ in $(seq 250); do
  cmp -s "$D/dump/GAL.pld.bin" "$D/want.bin" && { same=0; break; }
  sleep 0.02
done
check device_holds_the_fuses $same "$(cmp -l "$D/dump/GAL.pld.bin" "$D/want.bin" 2>&1 | head -5)"

console "$D/out.cmp" cmp.js
read -r at mask < <(fuses place $changed)
# The one difference: the changed fuse's byte, the two sides apart in its bit.
diffs=$(grep -E '^Address:' "$D/out.cmp")
[[ $diffs =~ ^Address:([0-9A-F]{6})\ Buffer:([0-9A-F]{2})\ Device:([0-9A-F]{2})$ ]]
matched=$?
[[ $rc == 1 ]] && grep -qx 'Compare PLD  err' "$D/out.cmp" && [[ $matched == 0 ]] &&
  [[ ${BASH_REMATCH[1]} == "$at" ]] && (( (0x${BASH_REMATCH[2]} ^ 0x${BASH_REMATCH[3]}) == 0x$mask ))
check compare_fails_at_the_changed_fuse $? "rc=$rc want $at/$mask $(show "$D/out.cmp" "$D/out.cmp.err")"

exit $failed
