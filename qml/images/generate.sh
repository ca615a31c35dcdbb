#!/usr/bin/env bash
# Redraws the interface pictures in this folder from draw_images.cpp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O1 -fPIC -Wall -Wextra "$here/draw_images.cpp" -o "$work/draw_images" \
    $(pkg-config --cflags --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$work/draw_images" "$here"
