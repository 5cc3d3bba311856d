#!/usr/bin/env bash
# Shared pieces of the window runs under Xvfb; sourced by a case script.
#   source xvfb_lib.sh; xvfb_init "$@"
# xvfb_init re-runs the calling script under xvfb-run when no display is
# set, then prepares a short private directory $XD (socket paths hold at
# most 107 bytes) with XDG_CONFIG_HOME, XDG_RUNTIME_DIR, TAVIK_PIPE_DIR and
# the USB stand-in, so that no run touches the user's settings or a real
# programmer.  Every wait is bounded; only the processes started here
# through xvfb_spawn are ended.

xvfb_init() {
  if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s '-screen 0 1280x1024x24' bash "$0" "$@"
  fi
  # The test presets choose the offscreen platform; these runs need the display.
  unset QT_QPA_PLATFORM
  XD=$(mktemp -d /tmp/zel-x.XXXXXX)
  chmod 700 "$XD"
  mkdir -p "$XD/cfg" "$XD/run" "$XD/usb"
  chmod 700 "$XD/run"
  export XDG_CONFIG_HOME=$XD/cfg XDG_RUNTIME_DIR=$XD/run TAVIK_PIPE_DIR=$XD/run
  export ZEL_USB_BACKEND=sim:$XD/usb
  XVFB_PIDS=()
  trap xvfb_cleanup EXIT
}

xvfb_cleanup() {
  xvfb_stop_all
  rm -rf "$XD"
}

# xvfb_spawn CMD...: starts CMD in the background; its pid in $XVFB_PID.
xvfb_spawn() {
  "$@" &
  XVFB_PID=$!
  XVFB_PIDS+=("$XVFB_PID")
}

# xvfb_stop PID: ends one process started by xvfb_spawn.
xvfb_stop() {
  local pid=$1
  kill "$pid" 2>/dev/null
  timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  local kept=()
  for p in "${XVFB_PIDS[@]}"; do [[ $p == "$pid" ]] || kept+=("$p"); done
  XVFB_PIDS=("${kept[@]}")
}

xvfb_stop_all() {
  for p in "${XVFB_PIDS[@]}"; do xvfb_stop "$p"; done
}

# xvfb_wait_exit PID SECONDS: the exit status of PID, or 124 when it is
# still running after SECONDS.
xvfb_wait_exit() {
  local pid=$1 secs=$2
  if ! timeout "$secs" tail --pid="$pid" -f /dev/null 2>/dev/null; then
    return 124
  fi
  wait "$pid"
}

# xvfb_progdir DIR BUILD: a program directory (progdir.sh).
xvfb_progdir() {
  bash "$XVFB_SRC/tests/e2e/progdir.sh" "$1" "$2" >/dev/null
}

# xvfb_settings [LINE...]: the settings file with the given lines under
# [General]; RegVersion=1 keeps the store from wiping the tree.
xvfb_settings() {
  local dir="$XDG_CONFIG_HOME/Ardo Ltd."
  mkdir -p "$dir"
  { echo '[General]'; echo 'RegVersion=1'; printf '%s\n' "$@"; } >"$dir/Tavik Quillon.ini"
}

# xvfb_wait_window REGEX [SECONDS]: the first shown window whose name matches.
xvfb_wait_window() {
  timeout "${2:-30}" xdotool search --onlyvisible --sync --name "$1" 2>/dev/null | head -n 1
}

# xvfb_press REGEX KEY: focuses the first shown window named REGEX, types
# KEY through XTEST (a key sent to the window itself outlives a box that
# closes on the press), and waits until that window has gone.
xvfb_press() {
  local win
  win=$(xvfb_wait_window "$1") || return 1
  [[ -n $win ]] || return 1
  timeout 10 xdotool windowfocus --sync "$win" >/dev/null 2>&1 || return 1
  timeout 10 xdotool key "$2" || return 1
  for _ in $(seq 250); do
    xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -qx "$win" || return 0
    sleep 0.02
  done
  return 1
}

# xvfb_shot BUILD NAME: the whole screen as BUILD/shots/NAME.
xvfb_shot() {
  mkdir -p "$1/shots"
  timeout 20 import -window root "$1/shots/$2"
}

XVFB_SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
