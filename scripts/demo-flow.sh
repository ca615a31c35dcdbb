#!/usr/bin/env bash
# Goes through the tool's K3 flow the way a user would, on the X display in $DISPLAY (normally a
# virtual one started by scripts/run.sh): Enter, the version list, an update from the catalog,
# a data backup, a boot-mode change and a data restore through the real file dialogs. Clicks land
# on the pages' controls at positions taken from their layout (550 x 720 window, scaled to the
# window's real size). A screenshot of each step goes to $DEMO_SHOTS, and every outcome is
# checked with the adapter simulator, not only on screen. Exits 1 when a step fails.
#
# Environment (set by scripts/run.sh): DEMO_TOOL, DEMO_SIMULATOR, DEMO_SIM_SOCKET (a simulator
# with one virtual K3 plugged in), DEMO_STORE (folder with the catalog index.json and firmware
# files), DEMO_WORKDIR (fresh working folder for the tool), DEMO_SHOTS (screenshot folder),
# DEMO_K3_VERSION (firmware the virtual K3 starts with).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for name in DEMO_TOOL DEMO_SIMULATOR DEMO_SIM_SOCKET DEMO_STORE DEMO_WORKDIR DEMO_SHOTS DEMO_K3_VERSION; do
  [ -n "${!name:-}" ] || { echo "demo-flow.sh: $name is not set (start it through scripts/run.sh)" >&2; exit 2; }
done
[ -n "${DISPLAY:-}" ] || { echo "demo-flow.sh: no X display" >&2; exit 2; }

shots=$DEMO_SHOTS
work=$DEMO_WORKDIR
frames=$work/frames
backup=$work/backups/k3-demo.bkp
rm -rf "$work"
mkdir -p "$shots" "$frames" "$work/backups"
# English texts and the dialogs starting in the backup folder; the firmware cache is the run's own,
# so the update really downloads from the local store.
printf '[General]\nLanguage=31\nRecentDir=%s\n' "$work/backups" >"$work/configs.ini"

read -r target_version target_file < <(python3 -c '
import json, sys
entry = json.load(open(sys.argv[1]))["K3"][0]
print(entry["version"], entry["download"])' "$DEMO_STORE/index.json")
target_file=$DEMO_STORE/$target_file

results=()
shot_list=()
failed=0
tool_pid=
win=
scale=1

pass() { results+=("PASS  $1"); echo "   PASS  $1"; }
fail() { results+=("FAIL  $1"); echo "   FAIL  $1"; failed=1; }
note() { echo "   $*"; }

sim() { "$DEMO_SIMULATOR" "$DEMO_SIM_SOCKET" --send "$*"; }

# Checks the virtual K3's flash with scripts/check-k3-flash.py; arguments go to the checker.
check_flash() {
  local dump=$work/flash-$1.bin
  shift
  sim dump "$dump" >/dev/null || { echo "FAIL the simulator could not dump the flash"; return 1; }
  python3 "$here/check-k3-flash.py" "$dump" "$@"
}

stop_tool() {
  [ -n "$tool_pid" ] || return 0
  if kill -0 "$tool_pid" 2>/dev/null; then
    kill "$tool_pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$tool_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$tool_pid" 2>/dev/null
  fi
  wait "$tool_pid" 2>/dev/null
  tool_pid=
}
trap stop_tool EXIT

# --- Window geometry and pixels -------------------------------------------------------------

# Logical page coordinate (550 x 720 window) to window pixels.
px() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }

click() {
  xdotool mousemove --window "$win" "$(px "$1")" "$(px "$2")" click 1
  sleep 0.2
  park
}

# Keeps the pointer over the footer's copyright text, where hovering changes nothing.
park() { xdotool mousemove --window "$win" "$(px 275)" "$(px 690)" 2>/dev/null; }

grab() { import -window "$win" "$1" 2>/dev/null; }

shot() {
  local path=$shots/$1.png
  if [ -n "${2:-}" ]; then cp "$2" "$path"; else grab "$path"; fi
  shot_list+=("$path")
  note "screenshot $path"
}

# Screenshot of the main window and a dialog together: the screen cut to both windows.
shot_with_dialog() {
  local dialog=$2 right=0 bottom=0 w
  for w in "$win" "$dialog"; do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ $((X + WIDTH)) -gt $right ] && right=$((X + WIDTH))
    [ $((Y + HEIGHT)) -gt $bottom ] && bottom=$((Y + HEIGHT))
  done
  local path=$shots/$1.png
  import -window root -crop "${right}x${bottom}+0+0" +repage "$path" 2>/dev/null
  shot_list+=("$path")
  note "screenshot $path"
}

# "r g b" (0-255) at a logical point of an image.
rgb() {
  convert "$1" -format "%[fx:int(255*p{$(px "$2"),$(px "$3")}.r)] %[fx:int(255*p{$(px "$2"),$(px "$3")}.g)] %[fx:int(255*p{$(px "$2"),$(px "$3")}.b)]" info:
}

# The header gradient and the enabled Enter button are clearly blue; grey and white are not.
is_blue() { local r g b; read -r r g b < <(rgb "$@"); [ $((b - r)) -gt 80 ]; }
is_green() { local r g b; read -r r g b < <(rgb "$@"); [ $((g - r)) -gt 60 ] && [ $((g - b)) -gt 40 ]; }

# Largest share of pure white pixels in any row of a logical rectangle x0 y0 x1 y1.
white_share() {
  local x0 y0 w h
  x0=$(px "$2"); y0=$(px "$3"); w=$(( $(px "$4") - x0 )); h=$(( $(px "$5") - y0 ))
  convert "$1" -crop "${w}x${h}+${x0}+${y0}" +repage -fuzz 8% -fill black +opaque white \
    -colorspace gray -scale "1x${h}!" -format '%[fx:maxima]' info:
}

# Progress bar (320 wide, centred, between the serial number and the picture): the filled share
# of its track, taken from a row that is white at the track's left end, which the picture never is.
bar_fill() {
  local x0 y0 w h
  x0=$(px 115); y0=$(px 30); w=$(( $(px 435) - x0 )); h=$(( $(px 90) - y0 ))
  convert "$1" -crop "${w}x${h}+${x0}+${y0}" +repage -fuzz 8% -fill black +opaque white \
    -colorspace gray -depth 8 -compress none pgm:- | awk '
    NR == 2 { w = $1; h = $2 }
    NR <= 3 { next }
    { for (i = 1; i <= NF; i++) v[n++] = $i }
    END {
      best = 0
      for (r = 0; r < h; r++) {
        if (v[r * w + 3] < 128) continue
        c = 0
        for (x = 0; x < w; x++) if (v[r * w + x] >= 128) c++
        if (c / w > best) best = c / w
      }
      printf "%.3f\n", best
    }'
}
# The message tool tip straddles the lower edge of the 242-high header.
tip_shown() { awk -v v="$(white_share "$1" 235 231 315 241)" 'BEGIN { exit !(v > 0.5) }'; }
tip_gone() { ! tip_shown "$1"; }
# The page's controls are disabled while the adapter is busy: the update button's white text
# turns grey.
controls_enabled() {
  awk -v v="$(white_share "$1" 200 465 350 490)" 'BEGIN { exit !(v > 0.02) }'
}

elapsed() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

# Polls the window until a check on a fresh screenshot holds; leaves the screenshot in $frame.
frame=$frames/now.png
wait_for() {
  local timeout=$1 check=$2; shift 2
  local start
  start=$(date +%s)
  while :; do
    grab "$frame" && "$check" "$frame" "$@" && return 0
    [ $(($(date +%s) - start)) -ge "$timeout" ] && return 1
    kill -0 "$tool_pid" 2>/dev/null || return 1
    sleep 0.2
  done
}

page_idle() { controls_enabled "$1" && awk -v v="$(bar_fill "$1")" 'BEGIN { exit !(v < 0.01) }'; }

dialog_window() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    [ "$w" = "$win" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -ge 200 ] && { echo "$w"; return 0; }
  done
  return 1
}

# Answers an open or save dialog with a path typed into its file name field.
answer_dialog() {
  local name=$1 path=$2 dialog=
  for _ in $(seq 1 50); do dialog=$(dialog_window) && break; sleep 0.2; done
  [ -n "$dialog" ] || { fail "$name: no file dialog appeared"; return 1; }
  note "dialog \"$(xdotool getwindowname "$dialog")\""
  xdotool windowfocus --sync "$dialog"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 "$path"
  sleep 0.3
  shot_with_dialog "$name" "$dialog"
  xdotool key Return
  for _ in $(seq 1 50); do dialog_window >/dev/null || return 0; sleep 0.2; done
  fail "$name: the dialog did not close"
  return 1
}

# Follows a device operation started a moment ago: keeps the frames that show the progress bar,
# then, once the page is idle again, stops at the first frame with the message tool tip (a device
# message shows for one second only) or after a few idle frames without one.
follow_operation() {
  local label=$1 timeout=$2 start n=0 fill busy_seen=0 idle=0 f
  start=$(date +%s)
  progress_frames=()
  progress_fills=()
  last_frame=
  while [ $(($(date +%s) - start)) -lt "$timeout" ]; do
    kill -0 "$tool_pid" 2>/dev/null || return 1
    n=$((n + 1))
    f=$frames/$label-$n.png
    grab "$f" || continue
    fill=$(bar_fill "$f")
    if awk -v v="$fill" 'BEGIN { exit !(v >= 0.01) }'; then
      progress_frames+=("$f")
      progress_fills+=("$fill")
      busy_seen=1
      idle=0
      continue
    fi
    if ! controls_enabled "$f"; then
      busy_seen=1
      idle=0
      continue
    fi
    idle=$((idle + 1))
    last_frame=$f
    tip_shown "$f" && return 0
    [ $busy_seen = 1 ] && [ $idle -ge 8 ] && return 0
    [ $idle -ge 25 ] && return 0
  done
  return 1
}

# --- The flow -------------------------------------------------------------------------------

echo "== Starting the tool (log: $work/tool.log)"
( cd "$work" && XDG_CACHE_HOME=$work/cache exec "$DEMO_TOOL" ) >"$work/tool.log" 2>&1 &
tool_pid=$!
for _ in $(seq 1 150); do
  win=$(xdotool search --onlyvisible --name '^Quorvex Firmware Tool v' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  kill -0 "$tool_pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$win" ]; then
  fail "the tool's window did not appear"
  tail -20 "$work/tool.log" >&2
else
  eval "$(xdotool getwindowgeometry --shell "$win")"
  scale=$(awk -v w="$WIDTH" 'BEGIN { print w / 550 }')
  note "window $win, ${WIDTH}x${HEIGHT} (scale $scale)"
  park
fi

step_guide() {
  echo "== Guide page"
  # Enter turns blue once the first catalog sync has ended.
  if wait_for 60 is_blue 60 604; then
    shot 01-guide-page
    pass "guide page shown, Enter enabled after the catalog sync"
  else
    shot 01-guide-page "$frame"
    fail "Enter stayed disabled (catalog sync did not end)"
    return 1
  fi
}

step_enter() {
  echo "== Enter"
  click 275 604
  # The upgrader page grows the blue header down past y 200.
  if ! wait_for 30 is_blue 10 200; then
    shot 02-upgrader-page "$frame"
    fail "Enter did not open the upgrader page"
    return 1
  fi
  # The adapter's information is read on a worker; the page is idle once it is in.
  wait_for 30 page_idle >/dev/null
  # Let the "connecting" message time out, for a clear view of the page.
  wait_for 6 tip_gone >/dev/null
  shot 02-upgrader-page
  local listed
  listed=$(sim list)
  if grep -q ' K3 ' <<<"$listed"; then
    pass "upgrader page for the virtual K3 ($DEMO_K3_VERSION)"
  else
    fail "the simulator lists no K3: $listed"
    return 1
  fi
}

step_version_list() {
  echo "== Version list"
  click 384 354
  sleep 0.8
  shot 03-version-list
  # The newest version is the list's first entry.
  xdotool windowfocus --sync "$win"
  xdotool key Up Up Up Up Up Return
  sleep 0.5
  pass "version list opened, $target_version chosen"
}

step_update() {
  echo "== Update Firmware to $target_version"
  local start
  start=$(date +%s.%N)
  click 275 477
  # Across incompatible versions the page asks first (the popup fades in); its green "Update"
  # button on the left updates.
  local asked=0
  for _ in $(seq 1 10); do
    sleep 0.15
    grab "$frame" || continue
    if is_green "$frame" 60 396; then
      asked=1
      break
    fi
    awk -v v="$(bar_fill "$frame")" 'BEGIN { exit !(v >= 0.01) }' && break
  done
  if [ $asked = 1 ]; then
    sleep 0.3
    shot 04-update-confirm
    note "the page asks before crossing versions; choosing Update"
    click 155 396
  fi
  if ! follow_operation update 300; then
    fail "the update did not end"
    return 1
  fi
  local seconds count=${#progress_frames[@]}
  seconds=$(elapsed "$start")
  if [ "$count" -ge 2 ]; then
    local a=$((count / 3)) b=$((count * 2 / 3))
    [ $b -le $a ] && b=$((count - 1))
    shot 05-update-progress-1 "${progress_frames[$a]}"
    shot 06-update-progress-2 "${progress_frames[$b]}"
    note "progress bar seen in $count frames, from $(printf '%.0f' "$(awk -v v="${progress_fills[0]}" 'BEGIN{print v*100}')")% to $(printf '%.0f' "$(awk -v v="${progress_fills[$((count - 1))]}" 'BEGIN{print v*100}')")%; shots at $(awk -v v="${progress_fills[$a]}" 'BEGIN{printf "%.0f", v*100}')% and $(awk -v v="${progress_fills[$b]}" 'BEGIN{printf "%.0f", v*100}')%"
    if awk -v a="${progress_fills[$a]}" -v b="${progress_fills[$b]}" 'BEGIN { exit !(b > a) }'; then
      pass "progress bar moved during the update"
    else
      fail "progress bar did not move"
    fi
  else
    fail "progress bar seen in only $count frames"
  fi
  shot 07-update-done "$last_frame"
  note "update took ${seconds}s"
  local report
  if report=$(check_flash update --version "$target_version" --firmware "$target_file"); then
    pass "virtual K3 now holds $target_version ($(basename "$target_file") at its firmware address)"
  else
    fail "virtual K3 after the update:"$'\n'"$(sed 's/^/           /' <<<"$report")"
  fi
  grep -q "^ok   version $target_version" <<<"$report" || return 1
}

step_backup() {
  echo "== Data Backup"
  click 151 602
  answer_dialog 08-backup-dialog "$backup" || return 1
  follow_operation backup 300 || { fail "the backup did not end"; return 1; }
  shot 09-backup-saved "$last_frame"
  if [ -s "$backup" ]; then
    pass "backup file $backup ($(stat -c %s "$backup") bytes)"
  else
    fail "no backup file at $backup"
    return 1
  fi
}

step_boot_mode() {
  echo "== Boot Mode: SWITCH"
  click 384 415
  sleep 0.5
  xdotool windowfocus --sync "$win"
  xdotool key Up Up Up Up Up Up Down Down Down Return
  sleep 0.5
  wait_for 30 page_idle >/dev/null
  shot 10-boot-mode-switch
  local report
  if report=$(check_flash boot-mode --boot-mode 3); then
    pass "boot mode SWITCH written to the adapter"
  else
    fail "boot mode after the change:"$'\n'"$(sed 's/^/           /' <<<"$report")"
  fi
}

step_restore() {
  echo "== Data Restore"
  click 398 602
  answer_dialog 11-restore-dialog "$backup" || return 1
  follow_operation restore 300 || { fail "the restore did not end"; return 1; }
  shot 12-restore-done "$last_frame"
  # The backup was taken in boot mode Auto; the restore brings it back.
  local report
  if report=$(check_flash restore --version "$target_version" --boot-mode 0 --firmware "$target_file"); then
    pass "data restored: boot mode back to Auto, firmware $target_version untouched"
  else
    fail "virtual K3 after the restore:"$'\n'"$(sed 's/^/           /' <<<"$report")"
  fi
}

if [ -n "$win" ]; then
  for step in step_guide step_enter step_version_list step_update step_backup step_boot_mode step_restore; do
    if ! kill -0 "$tool_pid" 2>/dev/null; then
      fail "the tool ended early"
      tail -20 "$work/tool.log" >&2
      break
    fi
    "$step" || { [ "$step" = step_boot_mode ] || break; }
  done
  echo "== Closing the tool"
  click 526 24
  for _ in $(seq 1 50); do kill -0 "$tool_pid" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$tool_pid" 2>/dev/null; then
    fail "the tool did not close from its close button"
  else
    wait "$tool_pid"
    note "closed with status $?"
    tool_pid=
  fi
fi

echo
echo "== Summary"
printf '   %s\n' "${results[@]}"
echo "   Screenshots ($shots):"
printf '     %s\n' "${shot_list[@]}"
echo "   Tool log: $work/tool.log"
if [ $failed = 0 ]; then
  echo "   The whole flow passed."
else
  echo "   Some steps FAILED."
fi
exit $failed
