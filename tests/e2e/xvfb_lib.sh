#!/usr/bin/env bash
# Shared pieces of the window runs under Xvfb; sourced by a case script.
#   source xvfb_lib.sh; xvfb_init "$@"
# xvfb_init prepares a short private directory $XD (socket paths hold at
# most 107 bytes) with XDG_CONFIG_HOME, XDG_RUNTIME_DIR, TAVIK_PIPE_DIR and
# the USB stand-in, so that no run touches the user's settings or a real
# programmer, and starts a private Xvfb when no display is set.  Every wait
# is bounded; only the processes started here are ended.

xvfb_init() {
  XD=$(mktemp -d /tmp/zel-x.XXXXXX)
  chmod 700 "$XD"
  mkdir -p "$XD/cfg" "$XD/run" "$XD/usb"
  chmod 700 "$XD/run"
  export XDG_CONFIG_HOME=$XD/cfg XDG_RUNTIME_DIR=$XD/run TAVIK_PIPE_DIR=$XD/run
  export ZEL_USB_BACKEND=sim:$XD/usb
  XVFB_PIDS=()
  XVFB_SERVER=
  trap xvfb_cleanup EXIT
  if [[ -z ${DISPLAY:-} ]] && ! xvfb_start_server; then
    echo "FAIL xvfb: the X server did not start"
    exit 1
  fi
  # The test presets choose the offscreen platform; these runs need the display.
  unset QT_QPA_PLATFORM
}

# xvfb_start_server: a private Xvfb on a display number the server picks
# itself (-displayfd), so that runs in parallel never share or race for one;
# clients get in with a cookie of this run only.  -noreset: a server that
# resets when its last client goes refuses the next one for a moment.
xvfb_start_server() {
  local auth=$XD/xauth cookie n
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  : >"$auth"
  xauth -f "$auth" add :0 . "$cookie" 2>/dev/null || return 1
  Xvfb -displayfd 3 -auth "$auth" -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$XD/display" 2>"$XD/xvfb.log" &
  XVFB_SERVER=$!
  for _ in $(seq 300); do
    n=$(head -n 1 "$XD/display" 2>/dev/null)
    [[ -n $n ]] && break
    kill -0 "$XVFB_SERVER" 2>/dev/null || return 1
    sleep 0.1
  done
  [[ -n $n ]] || return 1
  xauth -f "$auth" add ":$n" . "$cookie" 2>/dev/null || return 1
  export DISPLAY=:$n XAUTHORITY=$auth
}

xvfb_cleanup() {
  xvfb_stop_all
  if [[ -n $XVFB_SERVER ]]; then
    kill "$XVFB_SERVER" 2>/dev/null
    wait "$XVFB_SERVER" 2>/dev/null
  fi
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

# xvfb_start_sim BUILD DIR PROGDIR [ARG...]: progsim as a QM-401 (serial
# 1234) on DIR/COM7 with the program directory's manifest, its pid in $SIM;
# false when the port did not appear.
xvfb_start_sim() {
  local build=$1 dir=$2 prog=$3
  shift 3
  xvfb_spawn "$build/tests/progsim/progsim" --com "$dir/COM7" --model 401 --serial 1234 \
    --manifest "$prog/manifest.json" "$@"
  SIM=$XVFB_PID
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    [[ -e $dir/COM7 ]] && return 0
    sleep 0.02
  done
  return 1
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
  # Polled rather than --sync: xdotool gives up on the whole search when a
  # window it is looking at goes away meanwhile (a short-lived box).
  local deadline=$((SECONDS + ${2:-30})) win
  while ((SECONDS < deadline)); do
    win=$(timeout 10 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    if [[ -n $win ]]; then
      echo "$win"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# xvfb_watch_maps: from here on the server's own record of the top-level
# windows mapped and unmapped, in $XD/maps, so that a window which comes and
# goes between two polls is still seen; false when the record did not start.
# The record runs once it shows a property set on the root after its start;
# a new call starts a new record.
xvfb_watch_maps() {
  [[ -n ${XVFB_WATCH:-} ]] && xvfb_stop "$XVFB_WATCH"
  rm -f "$XD/maps"
  xvfb_spawn stdbuf -oL xev -root -event substructure -event property >"$XD/maps" 2>/dev/null
  XVFB_WATCH=$XVFB_PID
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    xprop -root -f ZEL_XVFB_WATCH 8s -set ZEL_XVFB_WATCH on 2>/dev/null
    grep -q '(ZEL_XVFB_WATCH)' "$XD/maps" && return 0
    sleep 0.1
  done
  return 1
}

# xvfb_wait_transients WIN COUNT [SECONDS]: waits (after xvfb_watch_maps) until
# at least COUNT windows other than WIN have been mapped and all of them have
# been unmapped again, e.g. a start-up's progress box however short-lived.
# Focus WIN only then: Qt passes the focus of a window under a modal box on to
# the box with a stale timestamp, which the server ignores without a window
# manager; Qt is left with no active window (no shortcut matches) while the
# server's focus already is on WIN, so focusing WIN again changes nothing.
xvfb_wait_transients() {
  local main deadline=$((SECONDS + ${3:-60})) seen
  main=$(printf '0x%x' "$1")
  while ((SECONDS < deadline)); do
    seen=$(awk -v main="$main" '
      /^(MapNotify|UnmapNotify) event/ {
        kind = $1
        if ((getline line) <= 0) next
        n = split(line, f, /[ ,]+/)
        w = ""
        for (i = 1; i < n; i++) if (f[i] == "window") w = f[i + 1]
        if (w == "" || w == main) next
        if (kind == "MapNotify") { mapped++; open[w] = 1 }
        else if (w in open) delete open[w]
      }
      END { left = 0; for (w in open) left++; print mapped + 0, left }' "$XD/maps")
    if (( ${seen% *} >= $2 && ${seen#* } == 0 )); then
      return 0
    fi
    sleep 0.1
  done
  return 1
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
