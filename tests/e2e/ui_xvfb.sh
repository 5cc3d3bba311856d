#!/usr/bin/env bash
# The real program in a window under Xvfb, against the programmer simulator:
#   ui_xvfb.sh BUILD_DIR
# progress-dialog     the monitor upload's "Progress" dialog in front of the
#                     main window (shots/zel_progress_xvfb.png);
# progress-dialog-ru  the same in Russian (shots/zel_progress_ru_xvfb.png);
# lang-error-box      without lng.dat: the "Lang data err" box, then the
#                     loading-error box, then exit status 1
#                     (shots/zel_langerr_xvfb.png).
# Prints "ok <case>" per case; any failure ends with 1.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
source "$(dirname "$0")/xvfb_lib.sh"
xvfb_init "$@"

source "$(dirname "$0")/cases.sh"

# setup CASE: $D, its program directory $P (with the product's translation
# base), and a simulator with old firmware, so that the program uploads its
# monitor.
setup() {
  D=$XD/$1
  P=$D/prog
  mkdir -p "$D"
  xvfb_progdir "$P" "$build"
  xvfb_start_sim "$build" "$D" "$P" --fw 7.01a --baud 9600
}

start_zel() {
  (cd "$P" && exec env ZEL_COM_PORTS="COM7=$D/COM7" ZEL_USB_BACKEND="sim:$D/usb" ./zel /p COM7) \
    >"$D/zel.out" 2>&1 &
  ZEL=$!
  XVFB_PIDS+=("$ZEL")
}

finish() {
  xvfb_stop "$ZEL"
  xvfb_stop "$SIM"
}

progress_case() {  # progress_case NAME TITLE SHOT SETTINGS...
  local name=$1 title=$2 shot=$3
  shift 3
  xvfb_settings linkPort=COM7 linkUsbCom=1 "$@"
  start_zel
  local win
  win=$(xvfb_wait_window "$title")
  if [[ -z $win ]]; then
    fail "$name" "no window named $title; $(tail -n 5 "$D/zel.out")"
    finish
    return
  fi
  sleep 3
  if ! kill -0 "$ZEL" 2>/dev/null; then
    fail "$name" "zel ended; $(tail -n 5 "$D/zel.out")"
  elif ! xvfb_shot "$build" "$shot"; then
    fail "$name" "no shot"
  elif [[ -z $(xvfb_wait_window "$title" 1) ]]; then
    fail "$name" "the dialog closed before the shot"
  else
    ok "$name"
  fi
  finish
}

# --- progress-dialog
setup progress
mkdir -p "$D/usb"
progress_case progress-dialog '^Progress$' zel_progress_xvfb.png

# --- progress-dialog-ru: the program directory's base gets the Russian texts.
setup progress_ru
mkdir -p "$D/usb"
printf '"Progress"\t"Выполнение"\n"Abort"\t"Прервать"\n"Uploading MONITOR..."\t"Загрузка МОНИТОРА..."\n' \
  >>"$P/lng.dat"
progress_case progress-dialog-ru '^Выполнение$' zel_progress_ru_xvfb.png optLang=1

# --- lang-error-box
setup langerr
mkdir -p "$D/usb"
rm -f "$P/lng.dat"
xvfb_settings linkPort=COM7 linkUsbCom=1
start_zel
box=$(xvfb_wait_window '^Tavik Quillon$')
if [[ -z $box ]]; then
  fail lang-error-box "no box; $(tail -n 5 "$D/zel.out")"
else
  xvfb_shot "$build" zel_langerr_xvfb.png || fail lang-error-box "no shot"
  # "Lang data err: ...", then "Language database loading error".
  pressed=0
  for _ in 1 2; do
    xvfb_press '^Tavik Quillon$' Return && pressed=$((pressed + 1))
  done
  xvfb_wait_exit "$ZEL" 5
  rc=$?
  if [[ $pressed != 2 ]]; then
    fail lang-error-box "$pressed of the two boxes answered; exit status $rc"
  elif [[ $rc == 1 ]]; then
    ok lang-error-box
  else
    fail lang-error-box "exit status $rc; $(tail -n 5 "$D/zel.out")"
  fi
fi
finish

exit $failed
