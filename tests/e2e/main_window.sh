#!/usr/bin/env bash
# The main window of the real program under Xvfb, driven with keys against
# the programmer simulator (27C256 on COM7):
#   main_window.sh BUILD_DIR SOURCE_DIR
# start        the window appears after the monitor upload (window_start.png)
# open_dialog  File > Load: the "Open" dialog with its extra area
#              (file_dialog_open.png); a.hex typed in (window_loaded.png)
# program      Commands > Program (menu_commands.png); the device image
#              equals the file over 0..0x7FFF
# read         Edit > Init buffer, Commands > Read, File > Save As with the
#              S-record entry (file_dialog_save.png): b.s19 equals a.hex
# compare      Commands > Compare: one more read pass, no difference table
#              (window_compared.png)
# options      Options > Options: the Link, General and View pages
#              (options_{link,general,view}.png)
# exit         File > Exit: status 0, the frame and dock state stored
# The shots land in BUILD_DIR/shots/main_window/e2e/.  Prints "ok <step>"
# per step; the first failure prints "FAIL <step>: <reason>" and ends with 1.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
src=$(cd "${2:?source dir}" && pwd)
source "$src/tests/e2e/xvfb_lib.sh"
xvfb_init "$@"

shots=$build/shots/main_window/e2e
rm -rf "$shots"
mkdir -p "$shots"
D=$XD/mw
P=$D/prog
LOG=$D/sim.log
INI="$XDG_CONFIG_HOME/Ardo Ltd./Tavik Quillon.ini"
WIN=
ZEL=
SIM=

step=setup
fail() {
  echo "FAIL $step: $*"
  timeout 20 import -window root "$shots/failed_$step.png" 2>/dev/null
  [[ -n $ZEL ]] && echo "--- zel output" && tail -n 20 "$D/zel.out" 2>/dev/null
  exit 1
}
ok() { echo "ok $step"; }

# visible_windows: the ids of the shown top-level windows.
visible_windows() { timeout 10 xdotool search --onlyvisible --name '' 2>/dev/null | sort; }
window_names() { timeout 10 xdotool search --onlyvisible --name '' getwindowname %@ 2>/dev/null | tr '\n' '|'; }

# log_size: the simulator log's size in bytes.
log_size() { stat -c %s "$LOG" 2>/dev/null || echo 0; }

# settle: no "Progress" window and the simulator log unchanged for 1 s.
settle() {
  local deadline=$((SECONDS + 60)) size last changed
  last=$(log_size)
  changed=$EPOCHREALTIME
  while ((SECONDS < deadline)); do
    size=$(log_size)
    if [[ $size != "$last" ]]; then
      last=$size
      changed=$EPOCHREALTIME
    elif ! xdotool search --onlyvisible --name '^Progress$' >/dev/null 2>&1 &&
      awk -v a="$changed" -v b="$EPOCHREALTIME" 'BEGIN { exit b - a >= 1 ? 0 : 1 }'; then
      return 0
    fi
    sleep 0.1
  done
  fail "still busy after 60 s; windows: $(window_names)"
}

# log_grows SIZE: the simulator log has grown past SIZE bytes (60 s).
log_grows() {
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    (($(log_size) > $1)) && return 0
    kill -0 "$ZEL" 2>/dev/null || fail "zel ended"
    sleep 0.05
  done
  fail "the simulator saw nothing in 60 s"
}

# in_order FILE REGEX...: each regex matches a line after the previous match.
in_order() {
  local file=$1
  shift
  awk 'BEGIN { n = ARGC - 1; for (i = 1; i < ARGC; ++i) re[i] = ARGV[i]; ARGC = 1; k = 1 }
       k <= n && $0 ~ re[k] { ++k }
       END { exit k <= n ? 1 : 0 }' "$@" <"$file"
}

# focus WIN: gives WIN the input focus.  Without a window manager nothing
# hands it back when a window closes: the focus falls to the root and the
# next key would reach no window, so every key sequence starts here.
focus() {
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    if timeout 10 xdotool windowfocus --sync "$1" >/dev/null 2>&1 &&
      [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; then
      return 0
    fi
    sleep 0.2
  done
  fail "window $1 never took the focus"
}

# keys KEY...: typed into the focused window.
keys() { timeout 30 xdotool key --delay 60 "$@" || fail "xdotool key $*"; }

# wait_name REGEX: the first shown window named REGEX in $FOUND (60 s).
wait_name() {
  FOUND=$(xvfb_wait_window "$1" 60) || fail "no window named '$1'; shown: $(window_names)"
}

# wait_title TEXT: the main window's name becomes TEXT (60 s).
wait_title() {
  local deadline=$((SECONDS + 60)) name
  while ((SECONDS < deadline)); do
    name=$(timeout 10 xdotool getwindowname "$WIN" 2>/dev/null)
    [[ $name == "$1" ]] && return 0
    sleep 0.1
  done
  fail "window name '$name', not '$1'"
}

# painted WIN: waits until WIN shows more than one colour (60 s).
painted() {
  local deadline=$((SECONDS + 60)) n
  while ((SECONDS < deadline)); do
    n=$(timeout 20 import -window "$1" -format %k info: 2>/dev/null)
    [[ -n $n && $n -gt 1 ]] && return 0
    sleep 0.1
  done
  fail "window $1 never painted"
}

# new_window BEFORE: a shown window not in the list BEFORE in $FOUND (60 s).
new_window() {
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    FOUND=$(comm -13 <(echo "$1") <(visible_windows) | head -n 1)
    [[ -n $FOUND ]] && return 0
    sleep 0.05
  done
  fail "no new window; shown: $(window_names)"
}

# shot NAME: the screen as $shots/NAME.
shot() { timeout 20 import -window root "$shots/$1" || fail "no shot $1"; }

pixels() { convert "$1" rgb:- 2>/dev/null | md5sum; }

# shot_changed PREV NAME: the screen as $shots/NAME once it differs from the
# shot PREV (60 s).
shot_changed() {
  local deadline=$((SECONDS + 60)) prev
  prev=$(pixels "$shots/$1")
  while ((SECONDS < deadline)); do
    shot "$2"
    [[ $(pixels "$shots/$2") != "$prev" ]] && return 0
    sleep 0.1
  done
  fail "the screen stayed as in $1"
}

# reads FILE CROP TEXT...: the text recognised in the image FILE, or in its
# part CROP (WxH+X+Y, one block of lines), holds every TEXT; blanks are left
# out on both sides, as recognition does not count them.
reads() {
  local file=$1 crop=$2 text want
  shift 2
  local args=(-colorspace Gray -resize 300%) psm=()
  [[ -n $crop ]] && args=(-crop "$crop" +repage "${args[@]}") psm=(--psm 6)
  text=$(convert "$file" "${args[@]}" png:- | OMP_THREAD_LIMIT=1 timeout 60 tesseract stdin stdout "${psm[@]}" 2>/dev/null)
  for want in "$@"; do
    [[ ${text//[[:space:]]/} == *"${want//[[:space:]]/}"* ]] ||
      fail "'$want' not on $(basename "$file"); read: $(tr -s ' \n' ' ' <<<"$text")"
  done
}

# bottom WIN H: the geometry of the lowest H pixels of the window WIN.
bottom() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "${WIDTH}x$2+$X+$((Y + HEIGHT - $2))"
}

# whole WIN: the geometry of the window WIN.
whole() { bottom "$1" "$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p')"; }

# dark FILE CROP WORD...: every WORD is recognised in the part CROP of the
# image FILE and drawn in dark ink, as enabled controls are (disabled ones
# are grey).
dark() {
  local file=$1 crop=$2 big=$D/ocr.png word box ink
  shift 2
  convert "$file" -crop "$crop" +repage -colorspace Gray -resize 300% "$big" || fail "no image of $file"
  local boxes
  boxes=$(OMP_THREAD_LIMIT=1 timeout 60 tesseract "$big" stdout --psm 6 tsv 2>/dev/null)
  for word in "$@"; do
    box=$(awk -F'\t' -v w="$word" '$12 == w { print $9 "x" $10 "+" $7 "+" $8; exit }' <<<"$boxes")
    [[ -n $box ]] || fail "'$word' not on $(basename "$file")"
    ink=$(convert "$big" -crop "$box" -format '%[fx:minima < 0.3 ? 1 : 0]' info:)
    [[ $ink == 1 ]] || fail "'$word' is greyed on $(basename "$file")"
  done
}

# rows: the geometry of the main window's hex rows (below the header strip,
# above the log bar).
rows() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  echo "${WIDTH}x$((HEIGHT - 260))+$X+$((Y + 140))"
}

# same_rows SHOT: the hex rows on the screen come to look as on SHOT, but
# for a few pixels (the caret), within 60 s.
same_rows() {
  local deadline=$((SECONDS + 60)) crop diff
  crop=$(rows)
  while ((SECONDS < deadline)); do
    timeout 20 import -window root "$D/now.png" || fail "no screen image"
    convert "$shots/$1" -crop "$crop" +repage "$D/then_rows.png"
    convert "$D/now.png" -crop "$crop" +repage "$D/now_rows.png"
    diff=$(compare -metric AE -fuzz 10% "$D/then_rows.png" "$D/now_rows.png" null: 2>&1)
    [[ $diff =~ ^[0-9]+$ ]] && ((diff < 500)) && return 0
    sleep 0.2
  done
  fail "the rows differ from $1 in $diff pixels"
}

# run_command KEY...: a command of the Commands popup chosen with KEY..., then
# its run on the simulator awaited.
run_command() {
  local size
  size=$(log_size)
  focus "$WIN"
  keys alt+c "$@"
  log_grows "$size"
  settle
}

# --- setup
for tool in srec_cat srec_cmp tesseract convert compare import xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
mkdir -p "$D/dump"
xvfb_progdir "$P" "$build" || fail "no program directory"
xvfb_settings linkUsbCom=1 linkPort=COM7 optPrgConf=0 viewLogBar=1 chipType=27C256
printf '[COM7]\nchipType=27C256\n' >>"$INI"
(cd "$D" && srec_cat -generate 0x100 0x5F00 -repeat-string Tavik -o a.hex -intel) || fail "srec_cat"
srec_cat "$D/a.hex" -intel -fill 0xFF 0 0x8000 -o "$D/a.bin" -binary || fail "srec_cat"
xvfb_start_sim "$build" "$D" "$P" --dump-dir "$D/dump" --log "$LOG" || fail "no simulator port"

# --- start
step=start
(cd "$P" && exec env ZEL_COM_PORTS="COM7=$D/COM7" ./zel /p COM7) >"$D/zel.out" 2>&1 &
ZEL=$!
XVFB_PIDS+=("$ZEL")
wait_name ' - Tavik Quillon$'
WIN=$FOUND
deadline=$((SECONDS + 60))
until grep -q 'MONITOR complete' "$LOG" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "no monitor upload; log: $(tail -n 3 "$LOG" | tr '\n' '|')"
  kill -0 "$ZEL" 2>/dev/null || fail "zel ended"
  sleep 0.1
done
settle
in_order "$LOG" '^RX 50 VER' '^RX 30 SEL .*name="EPROM27   "' '^MONITOR complete' ||
  fail "the log misses VER, SEL EPROM27 or MONITOR complete in order"
shot window_start.png
ok

# --- open_dialog
step=open_dialog
focus "$WIN"
keys alt+f Return
wait_name '^Open$'
dlg=$FOUND
painted "$dlg"
shot file_dialog_open.png
reads "$shots/file_dialog_open.png" "$(whole "$dlg")" 'Buffer From' 'Buffer Upto' 'File From'
focus "$dlg"
timeout 30 xdotool type --delay 20 "$D/a.hex" || fail "xdotool type"
keys Return
wait_title 'a.hex [hex] - Tavik Quillon'
shot window_loaded.png
ok

# --- program
step=program
size=$(log_size)
before=$(visible_windows)
focus "$WIN"
keys alt+c
new_window "$before"
popup=$FOUND
painted "$popup"
shot menu_commands.png
keys Down Return
log_grows "$size"
settle
rm -f "$D/dump/EPROM27.main.bin"
kill -USR1 "$SIM"
deadline=$((SECONDS + 60))
until cmp -s "$D/dump/EPROM27.main.bin" "$D/a.bin"; do
  ((SECONDS < deadline)) || fail "the device image differs: $(cmp "$D/dump/EPROM27.main.bin" "$D/a.bin" 2>&1 | head -n 1)"
  sleep 0.1
done
ok

# --- read
step=read
focus "$WIN"
keys alt+e Up Up Return
# The cleared buffer shows as the empty one of the start.
same_rows window_start.png
lines=$(wc -l <"$LOG")
run_command Return
last=$(tail -n +$((lines + 1)) "$LOG" | grep '^RX 00 READ' | tail -n 1)
[[ $last == *"pa=007F00"* ]] || fail "the read's frames end at '$last'"
focus "$WIN"
keys alt+f Down Return
wait_name '^Save As$'
dlg=$FOUND
painted "$dlg"
shot file_dialog_save.png
reads "$shots/file_dialog_save.png" "$(whole "$dlg")" 'Motorola S-Records (*.hex)'
focus "$dlg"
timeout 30 xdotool type --delay 20 "$D/b.s19" || fail "xdotool type"
keys Return
wait_title 'b.s19 - Tavik Quillon'
# The save leaves out lines of blank bytes: both sides are filled over the
# device.
srec_cmp "$D/b.s19" -motorola -fill 0xFF 0 0x8000 "$D/a.hex" -intel -fill 0xFF 0 0x8000 >"$D/srec_cmp.out" 2>&1 ||
  fail "b.s19 differs from a.hex: $(head -n 3 "$D/srec_cmp.out" | tr '\n' ' ')"
ok

# --- compare
step=compare
lines=$(wc -l <"$LOG")
size=$(log_size)
focus "$WIN"
keys alt+c Down Down Return
log_grows "$size"
# An equal device ends with the information box, over the progress window.
wait_name '^Tavik Quillon$'
timeout 20 import -window "$FOUND" "$D/box.png" || fail "no image of the box"
reads "$D/box.png" "" 'No difference found'
xvfb_press '^Tavik Quillon$' Return || fail "the box stayed after Return"
settle
tail -n +$((lines + 1)) "$LOG" >"$D/compare.log"
reads=$(grep -c '^RX 00 READ' "$D/compare.log")
last=$(grep '^RX 00 READ' "$D/compare.log" | tail -n 1)
((reads > 0)) || fail "no read frames for the compare"
[[ $last == *"pa=007F00"* ]] || fail "the compare's reads end at '$last'"
[[ $(grep -c 'pa=007F00' "$D/compare.log") == 1 ]] || fail "more than one read pass for the compare"
shown=$(visible_windows)
deadline=$((SECONDS + 2))
while ((SECONDS < deadline)); do
  extra=$(comm -13 <(echo "$shown") <(visible_windows))
  [[ -z $extra ]] || fail "a window appeared: $(xdotool getwindowname "$extra" 2>&1)"
  sleep 0.1
done
shot window_compared.png
reads "$shots/window_compared.png" "$(bottom "$WIN" 70)" 'Compare Rom : ok' 'sn: 1234' 'COM7' '115200' '27C256 32K x 8'
ok

# --- options
step=options
focus "$WIN"
keys alt+o Return
wait_name '^Options$'
dlg=$FOUND
painted "$dlg"
shot options_link.png
sheet=$(whole "$dlg")
reads "$shots/options_link.png" "$sheet" 'Link type' 'Com Port' 'Speed' 'COM7'
dark "$shots/options_link.png" "$sheet" 115200 57600 19200 9600
focus "$dlg"
keys ctrl+Tab
shot_changed options_link.png options_general.png
reads "$shots/options_general.png" "$sheet" 'Sound' 'Verify after programming' 'Menu chip action'
keys ctrl+Tab
shot_changed options_general.png options_view.png
# The sample under the category list: its header row and its data row.
reads "$shots/options_view.png" "$sheet" 'Category' '0123456789ABCDEF' '20 FF FF'
keys Escape
deadline=$((SECONDS + 60))
while xdotool search --onlyvisible --name '^Options$' >/dev/null 2>&1; do
  ((SECONDS < deadline)) || fail "the sheet stayed after Escape"
  sleep 0.1
done
ok

# --- exit
step=exit
focus "$WIN"
keys alt+f Up Return
xvfb_wait_exit "$ZEL" 10
rc=$?
((rc != 124)) || fail "zel still runs after 10 s; shown: $(window_names)"
((rc == 0)) || fail "zel's exit status $rc"
XVFB_PIDS=("$SIM")
ZEL=
grep -qE '^frameRect=[0-9A-F]{32}$' <(sed -n '/^\[General\]/,/^\[/p' "$INI") || fail "no frameRect in [General]"
grep -qE '^dockState\\state=.+' <(sed -n '/^\[zel\]/,/^\[/p' "$INI") || fail "no dockState\\state in [zel]"
ok
exit 0
