# Sourced by scripts/demo-flow.sh: looking at the tool's window and acting on it with xdotool
# and ImageMagick. Positions are logical page coordinates of the 550 x 720 window, scaled to its
# real size. Uses the caller's win (window id), scale, tool_pid, shots, shot_list, frames, and
# its note and fail functions.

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
  local dialog=$2 left=100000 top=100000 right=0 bottom=0 w
  for w in "$win" "$dialog"; do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$X" -lt $left ] && left=$X
    [ "$Y" -lt $top ] && top=$Y
    [ $((X + WIDTH)) -gt $right ] && right=$((X + WIDTH))
    [ $((Y + HEIGHT)) -gt $bottom ] && bottom=$((Y + HEIGHT))
  done
  local path=$shots/$1.png
  import -window root -crop "$((right - left))x$((bottom - top))+${left}+${top}" +repage "$path" 2>/dev/null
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

has_progress() { awk -v v="$(bar_fill "$1")" 'BEGIN { exit !(v >= 0.01) }'; }
page_idle() { controls_enabled "$1" && ! has_progress "$1"; }

dialog_window() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$tool_pid" --name . 2>/dev/null); do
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
