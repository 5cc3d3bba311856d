#!/usr/bin/env bash
# zel's refusals at start-up that need no programmer: window mode without a
# display, the Linux help switches, bad gang pipe numbers.  Prints
# "ok <case>" per case; any failure ends the script with 1.
#   start_errors.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd) || exit 1
src=$(cd "${2:?source dir}" && pwd) || exit 1

D=$(mktemp -d "${TMPDIR:-/tmp}/zel-start.XXXXXX")
trap 'rm -rf "$D"' EXIT
prog=$D/prog
bash "$src/tests/e2e/progdir.sh" "$prog" "$build" || { echo "FAIL progdir"; exit 1; }
mkdir -p "$D/cfg" "$D/run"
chmod 700 "$D/run"
export XDG_CONFIG_HOME=$D/cfg XDG_RUNTIME_DIR=$D/run TAVIK_PIPE_DIR=$D/run ZEL_COM_PORTS=
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE QT_QPA_PLATFORM
ulimit -c unlimited 2>/dev/null
cd "$prog" || exit 1

source "$(dirname "$0")/cases.sh"
run() {  # run OUT ARGS...: ./zel ARGS, stdout to OUT, stderr to OUT.err, exit code in $rc
  local out=$1; shift
  timeout 60 ./zel "$@" >"$out" 2>"$out.err"
  rc=$?
}
cores() { find "$prog" -maxdepth 1 -name 'core*' | wc -l; }

# --- window mode without a display: one line on stderr, exit code 1, no core ---
no_display() {  # no_display LINE ARGS...: the one line on stderr, nothing on stdout
  local line=$1; shift
  n=$((n + 1))
  run "$D/nd$n" "$@"
  if [[ $rc == 1 && ! -s $D/nd$n && $(cat "$D/nd$n.err") == "$line" && $(cores) == 0 ]]; then
    ok "no_display platform=${QT_QPA_PLATFORM-unset} args='$*'"
  else
    fail "no_display platform=${QT_QPA_PLATFORM-unset} args='$*'" \
      "rc=$rc cores=$(cores) out=$(cat "$D/nd$n") err=$(head -3 "$D/nd$n.err")"
  fi
}
n=0
for args in "" "/s" "/p" "/z"; do
  # shellcheck disable=SC2086
  no_display "cannot open the display: DISPLAY is not set" $args
done
export QT_QPA_PLATFORM=xcb
no_display "cannot open the display: DISPLAY is not set" /s
no_display "cannot open the display: DISPLAY is not set" a.hex
DISPLAY=: no_display "cannot open the display: bad display name :" /p
unset QT_QPA_PLATFORM

# --- -h and --help print the usage as /? does ---
run "$D/help" '/?'
for sw in -h --help; do
  run "$D/help$sw" "$sw"
  if [[ $rc == 0 ]] && head -1 "$D/help$sw" | grep -qx 'Synatax: zel.exe  \[options\] \[filename\]' &&
     cmp -s "$D/help" "$D/help$sw"; then
    ok "help $sw"
  else
    fail "help $sw" "rc=$rc out=$(cat "$D/help$sw") err=$(head -3 "$D/help$sw.err")"
  fi
done

# --- /z takes a whole number from 0 to 7 ---
echo 'tavik.chip="27C256";' >x.js
for value in -5 abc 8 99999999999 1.5; do
  run "$D/z" /z "$value" /s x.js
  [[ $rc == 1 && $(cat "$D/z") == "Bad pipe number: $value" ]] && ok "pipe_number $value" ||
    fail "pipe_number $value" "rc=$rc out=$(cat "$D/z") err=$(head -3 "$D/z.err")"
done

exit $failed
