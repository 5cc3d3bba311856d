#!/usr/bin/env bash
# The chip dialog in the real program under Xvfb, against the simulator:
#   dialogs_xvfb.sh BUILD_DIR
# zel_select_device  Device (alt+d) opens "Select device"; typing 27C filters
#                    the list (shots/zel_select_device.png).
# Prints "ok <case>"; any failure ends with 1.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
source "$(dirname "$0")/xvfb_lib.sh"
xvfb_init "$@"

source "$(dirname "$0")/cases.sh"

D=$XD/select
P=$D/prog
mkdir -p "$D/usb"
xvfb_progdir "$P" "$build"
xvfb_start_sim "$build" "$D" "$P"
xvfb_settings linkPort=COM7 linkUsbCom=1
xvfb_watch_maps || { echo "FAIL xvfb: no record of the windows"; exit 1; }
(cd "$P" && exec env ZEL_COM_PORTS="COM7=$D/COM7" ZEL_USB_BACKEND="sim:$D/usb" ./zel /p COM7) \
  >"$D/zel.out" 2>&1 &
ZEL=$!
XVFB_PIDS+=("$ZEL")

case=zel_select_device
main=$(xvfb_wait_window ' - Tavik Quillon$' 60)
if [[ -z $main ]]; then
  fail $case "no main window; $(tail -n 5 "$D/zel.out")"
else
  # The simulator's firmware is older than the library's monitor, so the
  # start-up uploads it under a modal "Progress" box; the keys go in once
  # that box has come and gone.
  if xvfb_wait_transients "$main" 1 120; then
    timeout 10 xdotool windowfocus --sync "$main" >/dev/null 2>&1
    timeout 10 xdotool key alt+d
    dlg=$(xvfb_wait_window '^Select device$' 30)
  else
    dlg=
    echo "the start-up's progress box did not come and go" >>"$D/zel.out"
  fi
  if [[ -z $dlg ]]; then
    xvfb_shot "$build" zel_select_device_failed.png
    fail $case "no chip dialog; windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|'); $(tail -n 5 "$D/zel.out")"
  else
    timeout 10 xdotool windowfocus --sync "$dlg" >/dev/null 2>&1
    timeout 20 xdotool type --delay 100 27C
    sleep 1
    if ! xvfb_shot "$build" zel_select_device.png; then
      fail $case "no shot"
    else
      echo "ok $case"
    fi
    xvfb_press '^Select device$' Escape || fail $case "the dialog stayed after Escape"
  fi
fi
xvfb_stop "$ZEL"
xvfb_stop "$SIM"
exit $failed
