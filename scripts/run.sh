#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool against a local demo setup: a sample
# firmware catalog served by two local S3 servers (one per store region) and the adapter
# simulator with a virtual K3 in upgrade mode. The tool runs from a working folder (./run by
# default) that holds its settings file configs.ini.
#
# With a display the tool opens on it and the user goes through the flow by hand. Without one
# (or with DEMO_HEADLESS=1) scripts/demo-flow.sh runs the whole flow on a virtual X server the
# way a user would, saves a screenshot of each step under screenshots/<timestamp>/ and checks
# the outcomes with the simulator; the exit status tells whether every step passed.
#
# Environment: BUILD_DIR (default ./build), RUN_DIR (default ./run), K3_VERSION (firmware of the
# virtual K3, default 5.6.0), K3_REPORT_DELAY_US (simulated USB time per report, default 1000),
# DEMO_HEADLESS=1 (the automatic flow on a virtual X server even with a display), DEMO_AUTO=1
# (the automatic flow on the display, to watch it), JOBS (parallel build jobs),
# SKIP_BUILD=1 (use the build as is).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
workdir=${RUN_DIR:-$root/run}
tool=$build/bin/quorvex-firmware-tool
simulator=$build/bin/quorvex-simulator
k3_version=${K3_VERSION:-5.6.0}
k3_serial=0a1b2c3d4e5f60718293a4b5
services=$workdir/services
sim_socket=$services/simulator.sock
service_pids=()

# Builds only what the demo runs: the tool and the simulator (scripts/build.sh builds everything).
install_and_build() {
  "$root/scripts/install-deps.sh"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    cmake -S "$root" -B "$build" "${generator[@]}"
  fi
  cmake --build "$build" --target quorvex-firmware-tool quorvex-simulator -j "${JOBS:-$(nproc)}"
}

# Two free TCP ports on the loopback interface.
free_ports() {
  python3 - <<'PY'
import socket
held = []
for _ in range(2):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
PY
}

sim() {
  "$simulator" "$sim_socket" --send "$*"
}

start_services() {
  rm -rf "$services"
  mkdir -p "$services"

  echo "== Sample firmware catalog"
  python3 "$root/scripts/make-sample-catalog.py" --out "$services/store" >/dev/null
  echo "   $services/store/firmware/index.json"

  echo "== Local firmware store (two regions)"
  local ports out
  read -r -a ports <<<"$(free_ports)"
  out=$(QUORVEX_DEMO_DIR=$services/s3 "$root/testservers/s3/start-demo.sh" \
    "$services/store" "$services/store-config.json" "${ports[0]}" "${ports[1]}")
  # start-demo.sh ends with "pids: <pid> <pid>".
  local pids
  pids=$(sed -n 's/^pids: //p' <<<"$out")
  [ -n "$pids" ] || { echo "$out" >&2; echo "the local store did not report its processes" >&2; return 1; }
  read -r -a store_pids <<<"$pids"
  service_pids+=("${store_pids[@]}")
  echo "   http://127.0.0.1:${ports[0]} and http://127.0.0.1:${ports[1]} (logs in $services/s3)"

  echo "== Adapter simulator"
  "$simulator" "$sim_socket" --no-stdin >"$services/simulator.log" 2>&1 </dev/null &
  service_pids+=($!)
  local sim_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^listening on' "$services/simulator.log" && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^listening on' "$services/simulator.log" || {
    cat "$services/simulator.log" >&2; echo "the simulator did not start" >&2; return 1; }
  local answer
  local request
  for request in "plug K3 $k3_version $k3_serial" "fault delay ${K3_REPORT_DELAY_US:-1000}"; do
    answer=$(sim "$request") || { echo "simulator: $request: $answer" >&2; return 1; }
    echo "   $answer"
  done

  export QUORVEX_SIMULATOR=$sim_socket
  export QUORVEX_STORE_CONFIG=$services/store-config.json
}

stop_services() {
  local pid
  for pid in "${service_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${service_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  service_pids=()
}

run_on_display() {
  cat <<EOF
== The tool
   A virtual Quorvex K3 with firmware $k3_version is plugged in, in upgrade mode. Press Enter,
   pick a version in the list and press the green update button; the two buttons at the
   bottom back up and restore the adapter's data through file dialogs. Simulator commands
   from another terminal:
     $simulator $sim_socket --send "help"
   Closing the window stops the simulator and the store.
EOF
  (cd "$workdir" && "$tool")
}

# A virtual X server on a display number it picks itself, so parallel runs never collide.
start_virtual_display() {
  local number=$services/xvfb-display
  Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$number" 2>"$services/xvfb.log" </dev/null &
  service_pids+=($!)
  for _ in $(seq 1 100); do
    [ -s "$number" ] && break
    sleep 0.1
  done
  [ -s "$number" ] || { cat "$services/xvfb.log" >&2; echo "the virtual X server did not start" >&2; return 1; }
  virtual_display=:$(head -1 "$number")
}

# The automatic flow on the given X display; screenshots under screenshots/<timestamp>/.
run_demo_flow() {
  local shots
  shots=$root/screenshots/$(date +%Y%m%d-%H%M%S)
  DISPLAY=$1 QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    DEMO_TOOL="$tool" DEMO_SIMULATOR="$simulator" DEMO_SIM_SOCKET="$sim_socket" \
    DEMO_STORE="$services/store/firmware" DEMO_WORKDIR="$workdir/headless" DEMO_SHOTS="$shots" \
    DEMO_K3_VERSION="$k3_version" \
    bash "$root/scripts/demo-flow.sh"
}

run_headless() {
  if [ -z "${DISPLAY:-}" ]; then
    echo "== No display: the demo runs on a virtual X server and takes screenshots"
  else
    echo "== Automatic demo on a virtual X server"
  fi
  start_virtual_display
  echo "   display $virtual_display"
  run_demo_flow "$virtual_display"
}

[ "${SKIP_BUILD:-}" = 1 ] || install_and_build
mkdir -p "$workdir"
trap stop_services EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
start_services
if [ -z "${DISPLAY:-}" ] || [ "${DEMO_HEADLESS:-}" = 1 ]; then
  run_headless
elif [ "${DEMO_AUTO:-}" = 1 ]; then
  echo "== Automatic demo on this display (hands off the mouse and keyboard until it ends)"
  run_demo_flow "$DISPLAY"
else
  run_on_display
fi
