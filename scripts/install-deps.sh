#!/usr/bin/env bash
# Installs the Debian packages the tool, its tests and its demo need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qtdeclarative5-dev-tools qtquickcontrols2-5-dev
  qttools5-dev qttools5-dev-tools libqt5svg5-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls2
  qml-module-qtquick-templates2 qml-module-qtquick-layouts qml-module-qtgraphicaleffects
  qml-module-qttest qml-module-qt-labs-settings
  libhidapi-dev libudev-dev
  fonts-font-awesome fonts-droid-fallback fonts-vlgothic fonts-roboto-slab fonts-dejavu-core fonts-liberation2
  xvfb xauth x11-utils imagemagick xdotool
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Node packages of the local S3 test server; reinstalled when package-lock.json changes.
s3dir="$(cd "$(dirname "$0")/.." && pwd)/testservers/s3"
if [ -f "$s3dir/package-lock.json" ]; then
  lock_sum=$(sha256sum "$s3dir/package-lock.json" | cut -d' ' -f1)
  stamp="$s3dir/node_modules/.installed-lock-sha256"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
    echo "Installing the S3 test server's node packages"
    (cd "$s3dir" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$lock_sum" > "$stamp"
  fi
fi
