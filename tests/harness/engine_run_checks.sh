#!/bin/bash
# The engine_run checks: one operation each through the real link against
# the in-process simulator, output compared byte for byte.
#   engine_run_checks.sh <engine_run>
set -u
H=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
# Port locks of our own, so tests running beside this one never find USB0 busy.
mkdir -m 700 "$T/run"
export XDG_RUNTIME_DIR=$T/run
fail=0

# expect NAME WANTED_RC WANTED_OUTPUT -- ARGS...
expect() {
    local name=$1 rc=$2 want=$3
    shift 4
    local got
    got=$("$H" "$@" 2>"$T/err")
    local r=$?
    if [ "$r" != "$rc" ] || [ "$got" != "$(printf '%b' "$want")" ]; then
        echo "FAIL $name: rc=$r (want $rc)"
        echo "--- got:"; printf '%s\n' "$got"; echo "--- want:"; printf '%b\n' "$want"; cat "$T/err"
        fail=1
    fi
}
same() {
    if ! cmp -s "$2" "$3"; then echo "FAIL $1: $2 and $3 differ"; fail=1; fi
}
count() {
    local got
    got=$(grep -c "$2" "$3")
    if [ "$got" != "$4" ]; then echo "FAIL $1: $got lines match '$2', want $4"; fail=1; fi
}

for link in com usb; do
    expect "read $link" 0 'Read ROM  ok' -- --link $link --profile rom32k --device-fill ramp --op read --save "$T/r.bin" --dump-device "$T/d.bin"
    same "read $link" "$T/r.bin" "$T/d.bin"
done
expect "read 7f" 0 'Read ROM  ok' -- --link com --profile rom32k --device-fill 7f --op read --save "$T/r.bin" --dump-device "$T/d.bin"
same "read 7f" "$T/r.bin" "$T/d.bin"

if command -v srec_cat >/dev/null; then
    srec_cat -generate 0 0x4000 -repeat-string ZEL -generate 0x4000 0x8000 -constant 0x5A -o "$T/p.hex" -intel
    expect "program hex" 0 'Write ROM  ok' -- --link com --profile rom32k --load "$T/p.hex" --op program --dump-device "$T/d.bin" --requests "$T/q.log"
    srec_cat "$T/p.hex" -intel -o "$T/p.bin" -binary
    same "program hex" "$T/p.bin" "$T/d.bin"
    count "program fill" '^W sub=01 pa=...... len=4 00015A5A$' "$T/q.log" 64
    count "program raw" '^W sub=00 ' "$T/q.log" 64
fi

expect "compare" 1 'Address:000010 Buffer:12 Device:34\nCompare Rom  err' -- --link com --profile rom32k --device-fill ramp --buffer-fill ramp --poke-device 0x10=0x34 --poke-buffer 0x10=0x12 --op compare
expect "blank" 0 'Blank check  ok\n OK ' -- --link com --profile rom32k --device-fill ff --op blank
expect "not blank" 1 ' Device not blank \nAddress:000123 Need:FF Device:F7\nBlank check  err' -- --link com --profile rom32k --device-fill ff --op blank --poke-device 0x123=0xF7
expect "idents" 0 'Idents\nManufacturer code: 1EH\nDevice code: 93H,0BH\nCalibration Byte: 9FH\nFuse Low Byte     : E1H\nFuse High Byte    : D9H\nLB1 ON\nLB2 ON\nBoot Lock Bit01 OFF\nBoot Lock Bit02 OFF\nBoot Lock Bit11 OFF\nBoot Lock Bit12 OFF\nReading Idents  ok' -- --link usb --profile avr19 --ident 13001E930B00E1D9FF003C9F --op idents

if command -v jedutil >/dev/null; then
    roundtrip() {
        local profile=$1 header=$2 bytes=$3 what=$4
        (printf "$header"; head -c "$bytes" /dev/urandom) > "$T/f.bin"
        jedutil -convert "$T/f.bin" "$T/f.jed" >/dev/null
        expect "$profile write" 0 "Write $what  ok" -- --profile "$profile" --load "$T/f.jed" --op program --dump-device "$T/dev.bin"
        expect "$profile read" 0 "Read $what  ok" -- --profile "$profile" --device-file "$T/dev.bin" --op read --save-jed "$T/r.jed"
        jedutil -convert "$T/r.jed" "$T/r.bin" >/dev/null
        same "$profile round trip" "$T/f.bin" "$T/r.bin"
    }
    roundtrip plm '\x00\x00\x07\x88' 241 PLM
    roundtrip pld-m3 '\x00\x00\x72\xF0' 3678 PLD
    roundtrip pld-seg '\x00\x00\x08\x00' 256 PLD
fi

expect "self-test" 0 'Internal Programmer Test  ok' -- --profile pld-seg --op misc:8 --requests "$T/s.log"
count "self-test log" '^W sub=00 pa=000000 len=10 ' "$T/s.log" 1
count "self-test no 0x10" '^W sub=10 ' "$T/s.log" 0
expect "range erase" 0 '  Ok  \nErasing Device  ok' -- --profile flash-range --op misc:1:00FF0000 --requests "$T/e.log"
if [ "$(cat "$T/e.log")" != "W sub=20 pa=000000 len=16 FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF" ]; then echo "FAIL range erase log"; fail=1; fi
expect "empty range" 1 'Erase range is empty\nErasing Device  err' -- --profile flash-range --op misc:1:FFFF0000 --requests "$T/e.log"
if [ -s "$T/e.log" ]; then echo "FAIL empty range sent requests"; fail=1; fi

exit $fail
