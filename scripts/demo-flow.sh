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
percent() { awk -v v="$1" 'BEGIN { printf "%.0f%%", v * 100 }'; }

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

# shellcheck source=demo-screen.sh
. "$here/demo-screen.sh"

# --- The flow -------------------------------------------------------------------------------

echo "== Starting the tool (log: $work/tool.log)"
# A scope of its own, so a tool the user already has open does not take this launch over.
( cd "$work" && XDG_CACHE_HOME=$work/cache QUORVEX_INSTANCE_SCOPE=headless-demo exec "$DEMO_TOOL" ) \
  >"$work/tool.log" 2>&1 &
tool_pid=$!
for _ in $(seq 1 150); do
  win=$(xdotool search --all --onlyvisible --pid "$tool_pid" --name '^Quorvex Firmware Tool v' 2>/dev/null | head -1)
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
  grab "$frame"
  shot 03-version-list "$frame"
  # The open list covers the right end of the green update button.
  if is_green "$frame" 470 477; then
    fail "the version list did not open"
    return 1
  fi
  # The newest version is the list's first entry.
  xdotool windowfocus --sync "$win"
  xdotool key Up Up Up Up Up Return
  if wait_for 5 is_green 470 477; then
    pass "version list opened and closed on $target_version"
  else
    fail "the version list did not close"
    return 1
  fi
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
    has_progress "$frame" && break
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
    note "progress bar seen in $count frames, from $(percent "${progress_fills[0]}") to" \
      "$(percent "${progress_fills[$((count - 1))]}"); shots at $(percent "${progress_fills[$a]}")" \
      "and $(percent "${progress_fills[$b]}")"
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
  # The frames watched during the operations are kept only to look into a failure.
  rm -rf "$frames"
  echo "   The whole flow passed."
else
  echo "   Some steps FAILED; the frames watched during the operations are in $frames."
fi
exit $failed
