#!/usr/bin/env bash
# Cross-checks of the data-file readers and writers against independent
# tools: srecord (srec_cat, srec_cmp, srec_info), binutils (objcopy),
# mame-tools (jedutil) and Python.  Prints one "ok" line per check.
#
#   tests/xcheck/datafiles.sh BUILD_DIR
set -u

BUILD=${1:?usage: datafiles.sh BUILD_DIR}
BUILD=$(cd "$BUILD" && pwd)
SRC=$(cd "$(dirname "$0")/../.." && pwd)
T="$BUILD/tests/harness/buftool"
MKPOF="$SRC/tests/fixtures/mkpof.py"

missing=0
for tool in srec_cat srec_cmp srec_info objcopy jedutil python3 cmp; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "FAIL: required tool '$tool' is not installed" >&2
        missing=1
    fi
done
if [ ! -x "$T" ]; then
    echo "FAIL: $T is not built (cmake --build $BUILD --target buftool)" >&2
    missing=1
fi
[ "$missing" = 0 ] || exit 1

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
failures=0

# check NAME COMMAND...: runs the command (a shell function), prints ok or FAIL.
check() {
    local name=$1
    shift
    local log="$WORK/$name.log"
    if "$@" >"$log" 2>&1; then
        echo "ok $name"
    else
        echo "FAIL $name"
        sed 's/^/    /' "$log"
        failures=$((failures + 1))
    fi
}

# A random image with no 16-byte chunk that is all 0xFF.
python3 - <<'EOF'
import random
r = random.Random(1234)
def image(n):
    b = bytearray(r.getrandbits(8) for _ in range(n))
    for i in range(0, n, 16):
        b[i] = b[i] & 0x7F
    return bytes(b)
open("img.bin", "wb").write(image(200000))
open("img32.bin", "wb").write(image(32768))
sparse = bytearray(b"\xff" * 1024)
for a, v in ((0x10, 0x00), (0x105, 0x12), (0x3FF, 0x55)):
    sparse[a] = v
open("sparse.bin", "wb").write(bytes(sparse))
# Class 6: a 0x4000-byte image, then 64 EEPROM bytes, then 4 config bytes.
main, ee, cfg = image(0x4000), bytes(range(0x80, 0xC0)), b"\xC0\xC1\xC2\xC3"
open("c6.bin", "wb").write(main + ee + cfg)
open("c6-ee.bin", "wb").write(bytes(b if i % 2 == 0 else 0 for i, b in enumerate(ee)))
open("c6-cfg.bin", "wb").write(cfg)
fuses = bytearray(r.getrandbits(8) for _ in range((2194 + 7) // 8))
fuses[-1] &= (1 << (2194 % 8)) - 1
open("f.bin", "wb").write(bytes(fuses))
open("f10.bin", "wb").write(bytes([0x05, 0x02]))
EOF

hex_random() {
    "$T" save --size 200000 --image img.bin --format hex out.hex &&
        srec_cmp out.hex -intel img.bin -binary &&
        srec_cat img.bin -binary -o ref.hex -intel -obs 16 -crlf &&
        tail -n +2 ref.hex | cmp - out.hex
}

srec_random() {
    "$T" save --size 200000 --image img.bin --format srec out.srec &&
        srec_cat img.bin -binary -o ref.srec -motorola -address-length=3 -obs 16 -disable=header \
            -disable=data-count -execution-start-address=0 -crlf &&
        cmp ref.srec out.srec &&
        srec_info out.srec | grep -q "Data:   000000 - 030D3F"
}

srec_32k() {
    "$T" save --size 32768 --image img32.bin --format srec out32.srec &&
        srec_cat img32.bin -binary -o ref32.srec -motorola -address-length=2 -obs 16 -disable=header \
            -disable=data-count -execution-start-address=0 -crlf &&
        cmp ref32.srec out32.srec &&
        [ "$(tail -n 1 out32.srec | tr -d '\r')" = "S9030000FC" ]
}

hex_sparse() {
    "$T" save --size 1024 --image sparse.bin --format hex sparse.hex &&
        [ "$(wc -l <sparse.hex)" -eq 4 ] &&
        srec_cmp sparse.hex -intel -fill 0xFF 0 1024 sparse.bin -binary
}

load_objcopy_ihex() {
    objcopy -I binary -O ihex img.bin oc.hex &&
        grep -q '^:02000002' oc.hex &&
        "$T" load --size 200000 --init --format auto oc.hex got.bin &&
        cmp got.bin img.bin
}

load_objcopy_ihex_linear() {
    objcopy -I binary -O ihex --change-addresses 0x100000 img.bin ocl.hex &&
        grep -q '^:02000004' ocl.hex && grep -q '^:04000005' ocl.hex &&
        "$T" load --size 200000 --init --offset 0x100000 --format auto ocl.hex gotl.bin &&
        cmp gotl.bin img.bin
}

load_objcopy_srec() {
    objcopy -I binary -O srec --srec-len=16 img.bin oc.srec &&
        grep -q '^S0' oc.srec && grep -q '^S2' oc.srec &&
        "$T" load --size 200000 --init --format auto oc.srec gots.bin &&
        cmp gots.bin img.bin
}

class6_save() {
    "$T" save --size 0x4000 --class 6 --eeprom 64 --ee-base 0x4200 --cfg 4 --cfg-addr 0x4400 \
        --boot-addr 0x4600 --odd-zero --image c6.bin --format hex c6.hex &&
        srec_cat c6.hex -intel -crop 0x4200 0x4240 -offset -0x4200 -o ee.bin -binary &&
        cmp ee.bin c6-ee.bin &&
        srec_cat c6.hex -intel -crop 0x4400 0x4404 -offset -0x4400 -o cfg.bin -binary &&
        cmp cfg.bin c6-cfg.bin &&
        srec_cat c6.hex -intel -crop 0 0x4000 -o main.bin -binary &&
        cmp main.bin <(head -c 16384 c6.bin)
}

sum_crc32() {
    local want got
    want=$(python3 -c 'import zlib; print("%08X" % zlib.crc32(open("img.bin","rb").read()))')
    got=$("$T" sum img.bin | sed -n 's/^crc32 //p')
    echo "buftool $got, zlib $want"
    [ -n "$got" ] && [ "$got" = "$want" ]
}

jedec_jedutil() {
    "$T" jed-save --fuses 2194 --row 16 --name GAL16V8 f.bin out.jed &&
        jedutil -convert out.jed j.bin &&
        tail -c +5 j.bin | cmp - f.bin &&
        jedutil -convert j.bin back.jed &&
        "$T" jed-load --fuses 2194 back.jed f2.bin &&
        cmp f.bin f2.bin
}

pof_mkpof() {
    local fuses name result n=0
    "$T" pof-save --fuses 10 --name P10 f10.bin out.pof || return 1
    python3 "$MKPOF" check out.pof | tee check.txt
    grep -qx "crc ok" check.txt && grep -qx "tag 17 length 14" check.txt || return 1
    "$T" pof-load --fuses 10 out.pof back10.bin && cmp back10.bin f10.bin || return 1
    python3 "$MKPOF" make pof || return 1
    fuses=$(sed -n 's/^fuses //p' pof/expected.txt)
    while read -r name result; do
        [ "$name" = fuses ] && continue
        [ "$result" = 0 ] || continue
        "$T" pof-load --fuses "$fuses" "pof/$name.pof" "pof/$name.got" &&
            cmp "pof/$name.got" "pof/$name.fuses" || return 1
        n=$((n + 1))
    done <pof/expected.txt
    echo "$n valid mkpof files"
    [ "$n" -ge 5 ]
}

check hex-random hex_random
check srec-random srec_random
check srec-32k srec_32k
check hex-sparse hex_sparse
check load-objcopy-ihex load_objcopy_ihex
check load-objcopy-ihex-linear load_objcopy_ihex_linear
check load-objcopy-srec load_objcopy_srec
check class6-save class6_save
check sum-crc32 sum_crc32
check jedec-jedutil jedec_jedutil
check pof-mkpof pof_mkpof

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
exit 0
