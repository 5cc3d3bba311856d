#!/bin/bash
# editor_keys end to end: keys typed into the real editors, the buffer saved
# and read back with independent tools (od, jedutil).
#   editor_keys_checks.sh <editor_keys>
set -u
K=$1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -m 700 "$T/run"
export XDG_RUNTIME_DIR=$T/run
cd "$T" || exit 1
fail=0

# same NAME GOT WANT
same() {
    if [ "$2" != "$3" ]; then
        echo "FAIL $1"; echo "--- got:"; printf '%s\n' "$2"; echo "--- want:"; printf '%s\n' "$3"
        fail=1
    fi
}

# Typing into hex cells, read back with od.
"$K" --size 32 --fill ff --radix dec --keys 9 --save-bin a.bin
same dec-digit "$(od -An -tx1 -N1 a.bin)" " bb"
"$K" --size 32 --fill 00 --keys A5 --save-bin b.bin
same hex-digits "$(od -An -tx1 -N1 b.bin)" " a5"
"$K" --size 32 --fill 00 --width short --keys 1234 --save-bin c.bin
same short-cell "$(od -An -tx1 -N2 c.bin)" " 34 12"

# The PLM table: four input terms, an output, then the polarity word's
# last letter reached by Up from an output column of line 0.
got=$("$K" --class 8 --keys 'HL-.{Enter}{Enter}.{Up}{Enter}{Up}L' --plm-line 0 --polarity --save-jed p.jed)
same plm-line "$got" "line 00: H L - . . . . . . . . . . . . .   A A A A A A A .
polarity: H H H H H H H L"
same plm-geometry "$("$K" --class 8 --geometry)" "cells/line=40"

# The fuse map: '2' and 'x' are refused, Shift+1 enters 1, Right skips fuse 3.
"$K" --class 10 --fuses 2194 --fuse-row 16 --keys '12x{Shift+1}0{Right}1' --geometry --save-jed f.jed >g.txt
same fuse-geometry "$(cat g.txt)" "cells/line=32"
# A fuse-row value of 0 reads as 20.
same fuse-row-0 "$("$K" --class 10 --fuses 2194 --fuse-row 0 --geometry)" "cells/line=40"

if command -v jedutil >/dev/null; then
    # jedutil's binary form: the fuse count (32 bits, big-endian), then the
    # fuses, eight to a byte from bit 0.
    if jedutil -convert p.jed p.bin >/dev/null; then
        same plm-jed-size "$(stat -c %s p.bin)" 245
        # Fuses 24-39: line 0's terms 15-12 and its output bit 0.
        same plm-jed-line "$(od -An -tx1 -j7 -N2 p.bin)" " 9c 01"
        # Fuses 1920-1927: the polarity word.
        same plm-jed-polarity "$(od -An -tx1 -j244 -N1 p.bin)" " 01"
    else
        echo "FAIL jedutil could not read p.jed"; fail=1
    fi
    if jedutil -convert f.jed f.bin >/dev/null; then
        same fuse-jed "$(od -An -tx1 -j4 -N1 f.bin)" " 13"
    else
        echo "FAIL jedutil could not read f.jed"; fail=1
    fi
else
    echo "jedutil missing: the JEDEC checks are skipped"
fi
[ $fail = 0 ] && echo "all editor_keys checks passed"
exit $fail
