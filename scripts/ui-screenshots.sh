#!/usr/bin/env bash
# Draws the user interface's screenshot sheets under a virtual display into
# $BUILD_DIR/screenshots/<area>/<sheet>.png (BUILD_DIR defaults to build) and
# checks each picture (it exists, has its window's size, is not one flat
# colour). Build first: cmake --build build --target didora_ui_shots.
#   bash scripts/ui-screenshots.sh                  every sheet
#   bash scripts/ui-screenshots.sh controls         the sheets of one area
#   bash scripts/ui-screenshots.sh controls sliders one sheet
# Each run starts its own X server on a free display (scripts/xvfb-ui.sh),
# so runs side by side (ctest -j) do not meet. Exit 77 when xvfb-run is
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
shots="$BUILD_DIR/tools/ui-shots/didora_ui_shots"
if [ ! -x "$shots" ]; then
  echo "ui-screenshots: $shots is not built (cmake --build $BUILD_DIR --target didora_ui_shots)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The sheets draw the build's own factory data and never read or write the
# user's settings and data: private homes for every run.
mkdir -p "$work/config" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
  XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS="$BUILD_DIR/share${XDG_DATA_DIRS:+:$XDG_DATA_DIRS}"
# The product-improvement question comes over the first main window of a
# fresh settings store and waits for an answer: these runs give it beforehand.
mkdir -p "$XDG_CONFIG_HOME/Dodedida"
printf '[FilterDialog]\nAnalyticsEnabled=false\n' >"$XDG_CONFIG_HOME/Dodedida/Didora 7.conf"
bash scripts/xvfb-ui.sh "$shots" --out "$BUILD_DIR/screenshots" "$@"
