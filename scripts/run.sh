#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool from a working folder (./run by
# default) that holds its settings file configs.ini. Without a display the tool runs on a
# virtual X server; a screenshot of its window is taken after a few seconds and its path printed.
#
# Environment: BUILD_DIR (default ./build), RUN_DIR (default ./run),
# SCREENSHOT_DELAY seconds before the screenshot (default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
workdir=${RUN_DIR:-$root/run}
tool=$build/bin/quorvex-firmware-tool

install_and_build() {
  "$root/scripts/install-deps.sh"
  BUILD_DIR=$build "$root/scripts/build.sh"
}

# Services the tool talks to (adapter simulator, local firmware store) start here.
start_services() {
  :
}

stop_services() {
  :
}

run_on_display() {
  cd "$workdir"
  "$tool"
}

# Runs the tool on a virtual X server, takes a screenshot and stops the tool again.
run_headless() {
  local shots=$root/screenshots
  mkdir -p "$shots"
  local shot
  shot=$shots/quorvex-firmware-tool-$(date +%Y%m%d-%H%M%S).png
  xvfb-run -a -s "-screen 0 1280x1024x24" env \
    QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    TOOL="$tool" WORKDIR="$workdir" SHOT="$shot" DELAY="${SCREENSHOT_DELAY:-5}" \
    bash -c '
      cd "$WORKDIR"
      "$TOOL" &
      pid=$!
      sleep "$DELAY"
      if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"; echo "The tool ended early with status $?" >&2; exit 1
      fi
      window=$(xwininfo -root -tree | awk "/\"Quorvex Firmware Tool/ {print \$1; exit}")
      import -window "${window:-root}" "$SHOT"
      kill "$pid"
      wait "$pid" 2>/dev/null || true
    '
  echo "Screenshot: $shot"
}

install_and_build
mkdir -p "$workdir"
start_services
trap stop_services EXIT
if [ -n "${DISPLAY:-}" ]; then
  run_on_display
else
  run_headless
fi
