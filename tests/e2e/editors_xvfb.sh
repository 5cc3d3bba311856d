#!/usr/bin/env bash
# The editors in the real program's window under Xvfb, against the
# programmer simulator:
#   editors_xvfb.sh BUILD_DIR
# hex      a 32 KiB ramp loaded into the 27C256; three cells copied with
#          the keyboard: the clipboard's formats and text, and the transfer
#          file in zel's working directory (shots/zel_hex.png);
# views    the AT89S8252: the main memory and the EEPROM in two views with
#          header strips (shots/zel_views.png), then the window made small
#          (shots/zel_views_small.png);
# fusemap  the GAL16V8's fuse map with "101" typed at fuses 0-2
#          (shots/zel_fusemap.png);
# plm      the 556RT2's PLM table: line 00 typed, then the polarity word's
#          last letter reached by Up (shots/zel_plm.png).
# Prints "ok <case>" per case; any failure ends with 1.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
source "$(dirname "$0")/xvfb_lib.sh"
xvfb_init "$@"

source "$(dirname "$0")/cases.sh"

# setup CASE DEVICE [SETTING...]: $D, its program directory $P, the settings
# with DEVICE selected on COM7, and the simulator listening there.
setup() {
  D=$XD/$1
  P=$D/prog
  local device=$2
  shift 2
  mkdir -p "$D"
  xvfb_progdir "$P" "$build"
  xvfb_settings linkPort=COM7 linkUsbCom=1 "chipType=$device" "$@"
  printf '[COM7]\nchipType=%s\n' "$device" >>"$XDG_CONFIG_HOME/Ardo Ltd./Tavik Quillon.ini"
  xvfb_start_sim "$build" "$D" "$P"
}

# start_zel [FILE]: zel in window mode in $P, its window id in $WIN.
start_zel() {
  if ! xvfb_watch_maps; then
    echo "no record of the windows" >>"$D/zel.out"
    return 1
  fi
  (cd "$P" && exec env ZEL_COM_PORTS="COM7=$D/COM7" ZEL_USB_BACKEND="sim:$D/usb" ./zel /p COM7 "$@") \
    >"$D/zel.out" 2>&1 &
  ZEL=$!
  XVFB_PIDS+=("$ZEL")
  WIN=$(xvfb_wait_window ' - Tavik Quillon$')
  if [[ -z $WIN ]]; then
    echo "no window titled '... - Tavik Quillon'; shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>&1 | tr '\n' '|')" >>"$D/zel.out"
    return 1
  fi
  # The start-up uploads the monitor to the new simulator under a modal
  # "Progress" box; the keys go in once it has come and gone.
  if ! xvfb_wait_transients "$WIN" 1 120; then
    echo "the start-up's progress box did not come and go" >>"$D/zel.out"
    return 1
  fi
  # Without a window manager the focus can be refused while the window is
  # still being mapped: try again for a while.
  local i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    timeout 10 xdotool windowfocus --sync "$WIN" >/dev/null 2>&1 && return 0
    sleep 0.5
  done
  echo "the window never took the focus" >>"$D/zel.out"
  return 1
}

finish() {
  xvfb_stop "$ZEL"
  xvfb_stop "$SIM"
}

# keys KEY...: typed into the focused window, one by one.
keys() {
  timeout 30 xdotool key --delay 80 "$@"
  sleep 0.5
}

# shot_case NAME SHOT: the window as BUILD/shots/SHOT; true when zel still
# runs and the shot was written.
shot_case() {
  if ! kill -0 "$ZEL" 2>/dev/null; then
    fail "$1" "zel ended; $(tail -n 5 "$D/zel.out")"
  elif ! mkdir -p "$build/shots" || ! timeout 20 import -window "$WIN" "$build/shots/$2"; then
    fail "$1" "no shot"
  else
    return 0
  fi
  return 1
}

# --- hex
setup hex 27C256
python3 -c 'import sys; sys.stdout.buffer.write(bytes(i & 0xFF for i in range(0x8000)))' >"$P/ramp.bin"
if ! start_zel ramp.bin; then
  fail hex "no main window; $(tail -n 5 "$D/zel.out")"
else
  title=$(xdotool getwindowname "$WIN")
  keys ctrl+Home Down Down Right Right shift+Right shift+Right shift+Right ctrl+c
  targets=$(timeout 10 xclip -selection clipboard -o -t TARGETS 2>/dev/null)
  text=$(timeout 10 xclip -selection clipboard -o 2>/dev/null | od -An -c)
  want=$(printf '   21 22 23 %37s\r\n' '' | od -An -c)
  if shot_case hex zel_hex.png; then
    if [[ $title != *"- Tavik Quillon" ]]; then
      fail hex "window title '$title'"
    elif ! grep -qx 'application/x-chexwnd-binary' <<<"$targets"; then
      fail hex "clipboard targets: $(tr '\n' ' ' <<<"$targets")"
    elif [[ $text != "$want" ]]; then
      fail hex "clipboard text: $text"
    elif ! cmp -s "$P/tmpClipBoard" <(printf '\x21\x22\x23'); then
      fail hex "transfer file: $(od -An -tx1 "$P/tmpClipBoard" 2>&1)"
    else
      ok hex
    fi
  fi
fi
finish

# --- views
setup views AT89S8252
if ! start_zel; then
  fail views "no main window; $(tail -n 12 "$D/zel.out")"
elif shot_case views zel_views.png; then
  timeout 10 xdotool windowsize --sync "$WIN" 460 320 >/dev/null 2>&1
  sleep 1
  shot_case views zel_views_small.png && ok views
fi
finish

# --- fusemap
setup fusemap GAL16V8
if ! start_zel; then
  fail fusemap "no main window; $(tail -n 5 "$D/zel.out")"
else
  keys 1 0 1
  shot_case fusemap zel_fusemap.png && ok fusemap
fi
finish

# --- plm
setup plm 556RT2
if ! start_zel; then
  fail plm "no main window; $(tail -n 5 "$D/zel.out")"
else
  keys h l minus period Return Return Up l
  shot_case plm zel_plm.png && ok plm
fi
finish

exit $failed
