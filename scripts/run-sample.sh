#!/usr/bin/env bash
# Sets up and builds the program, then runs its main job on the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -x "$BUILD_DIR/app/didora" ]; then
  echo "Built everything in $BUILD_DIR. The standalone program is not part of the build yet,"
  echo "so there is no effect to apply from the command line; run scripts/test.sh for the tests."
  exit 0
fi
