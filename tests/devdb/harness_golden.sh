#!/usr/bin/env bash
# The device database's command-line checks: devdb-tool over a copy of the
# generated fixture, against the golden files.
#   harness_golden.sh DEVDB_TOOL FIXTURE_DIR GOLDEN_DIR
set -u
D=$(realpath "$1")
FX_SRC=$(realpath "$2")
GOLDEN=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$FX_SRC" "$work/fx"
fx=$work/fx
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Library dump.
out=$("$D" dump "$fx/qm401.mlb") || fail "dump exit code"
grep -qx "crc ok" <<<"$out" || fail "dump: no crc ok"
grep -qx "devices 18" <<<"$out" || fail "dump: device count"
grep -qx "Atmel,EPROM,27C256 size=32768 class=0 width=8 blank=FF sel=1" <<<"$out" || fail "dump: 27C256 line"
grep -qx "Atmel,EEPROM,28C64 size=8192 class=0 width=8 blank=FF sel=0" <<<"$out" || fail "dump: module-less device"

# Every mutant, and a byte flipped by hand, is rejected.
cp "$fx/qm401.mlb" "$work/x.mlb"
printf '\x55' | dd of="$work/x.mlb" bs=1 seek=40 conv=notrunc 2>/dev/null
for f in "$fx"/broken/*.mlb "$work/x.mlb"; do
  out=$("$D" dump "$f"); rc=$?
  [ "$out" = "Device library is old or invalid" ] && [ $rc -eq 1 ] || fail "mutant $(basename "$f"): rc=$rc $out"
done

# Selection of every device.
"$D" select --lib "$fx" --all | diff - "$GOLDEN/select401.txt" >/dev/null || fail "select401.txt differs"

# Parameter base.
"$D" par --lib "$fx" --chip 27C256 --set "tim=2 ms" --save >/dev/null || fail "par --save exit code"
cmp -s "$fx/qm401.par" "$GOLDEN/qm401.par" || fail "qm401.par differs"
cp "$fx/v20/qm401.par" "$work/v20.par"
out=$("$D" par --lib "$fx/v20" --chip 27C256 --load)
grep -q "^Bad version of parameter file$" <<<"$out" || fail "v20: no version message"
cmp -s "$fx/v20/qm401.par" "$work/v20.par" || fail "v20: file changed"

# Extension base.
out=$("$D" ext --lib "$fx/badext"); rc=$?
[ "$out" = "Extension Data Base Error" ] && [ $rc -eq 1 ] || fail "badext: rc=$rc $out"
"$D" ext --lib "$fx" --chip 27C256 --set SREC:2 --save >/dev/null || fail "ext --save exit code"
[ "$(grep 27C256 "$fx/qm401.ext")" = "Atmel,EPROM,27C256;srec:2:1:1:1" ] || fail "ext: 27C256 record"

# HTML list.
(
  cd "$fx" || exit 1
  "$D" html 401 --lib "$fx" >/dev/null || exit 2
  cmp -s html/ardolist401.htm "$GOLDEN/ardolist401.htm" || exit 3
  rm html/ardolist401.htm
  "$D" html '401/../../x' --lib "$fx" >/dev/null || exit 4
  [ "$(cd html && ls)" = "$(printf 'ardolist401.htm\nhtml.ini')" ] || exit 5
  [ ! -e "$work/x.htm" ] && [ ! -e "$fx/x.htm" ] || exit 6
  cp html/ardolist401.htm "$work/old.htm"
  mv html/html.ini "$work/html.ini"
  out=$("$D" html 401 --lib "$fx"); rc=$?
  [ "$out" = "File html/html.ini not found" ] && [ $rc -ne 0 ] || exit 7
  cmp -s html/ardolist401.htm "$work/old.htm" || exit 8
  exit 0
) || fail "html step $?"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all harness checks passed"
