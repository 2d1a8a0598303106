#!/usr/bin/env bash
# Sets up and builds the program, then does its main job on the bundled
# sample photo: copies it and renders a factory preset onto the copy from the
# command line, without a window. The preset can be changed with
# PRESET="factory|<category>|<name>" (see data/presets/Didora/<effect>/).
# Only what the render needs is built: the program, the factory presets and
# reflection maps it reads, and the sample photo (scripts/build.sh builds
# everything, tests and benchmarks too).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TARGETS="didora didora_factory_presets reflection_maps sample_photo" bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
PRESET=${PRESET:-"factory|Buttons|Soft Pillow"}

SAMPLE="$BUILD_DIR/samples/didora-sample.jpg"
OUT_DIR="$BUILD_DIR/sample-output"
OUT="$OUT_DIR/didora-sample.jpg"
mkdir -p "$OUT_DIR"
cp "$SAMPLE" "$OUT"

# The build tree's share folder holds the factory presets.
XDG_DATA_DIRS="$BUILD_DIR/share" "$BUILD_DIR/app/didora" -no-ui -s:"$PRESET" "$OUT"

echo "Rendered the factory preset \"$PRESET\" onto a copy of the sample photo:"
echo "  sample:   $SAMPLE"
echo "  rendered: $OUT"
