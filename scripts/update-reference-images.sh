#!/usr/bin/env bash
# Writes the effects' reference images (effects/<Effect>/tests/data/*.png),
# the small renders of factory presets the tests compare every effect with.
#
#   scripts/update-reference-images.sh
#       renders every existing reference again (after an intended change of
#       an effect's output);
#   scripts/update-reference-images.sh --add effects/<Effect> <internal name> <preset>...
#       adds the 8-bit and 16-bit references of the named factory presets
#       (file names without ".f1s"), for example
#       --add effects/BrickWall BrickWall "Factory Default" "Walls__Glazed Stack Tiles".
#
# Look at the pictures before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  bash scripts/build.sh
fi
cmake --build "$BUILD_DIR" --target didora_reference_images ${BUILD_JOBS:+-j "$BUILD_JOBS"}
# The build tree's share folder holds the factory presets and reflection maps,
# as it does for the tests.
XDG_DATA_DIRS="$(cd "$BUILD_DIR" && pwd)/share" QT_QPA_PLATFORM=offscreen \
  "$BUILD_DIR/effects/testing/didora_reference_images" "$@"
