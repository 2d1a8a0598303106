#!/usr/bin/env bash
# Sets up, configures and builds everything into ./build (or $BUILD_DIR);
# BUILD_TARGETS="a b" builds only those targets (and what they need).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
# Let ccache share results between clones of the repository in other folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
# Test programs compile with precompiled headers; ccache caches those compiles
# only when told that the header's time stamps and predefined macros may vary.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} ${CMAKE_ARGS:-}
# shellcheck disable=SC2086 # BUILD_TARGETS is a list of names
cmake --build "$BUILD_DIR" ${BUILD_JOBS:+-j "$BUILD_JOBS"} ${BUILD_TARGETS:+--target $BUILD_TARGETS}
