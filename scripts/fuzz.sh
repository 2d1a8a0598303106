#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ (or
# $FUZZ_BUILD_DIR), the whole build instrumented for them, and runs each for
# FUZZ_SECONDS seconds (default 5) from its seed corpus and regression inputs.
# A finding fails the run; its input is left in <build>/fuzz-findings/<target>/
# and belongs, once mended, in fuzz/regressions/<kind>/ (replayed by ctest).
# Without clang there is nothing to do.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_CC=${CLANG_CC:-clang-14}
CLANG_CXX=${CLANG_CXX:-clang++-14}
if ! command -v "$CLANG_CXX" >/dev/null 2>&1; then
  echo "fuzz: $CLANG_CXX not found; fuzzing skipped"
  exit 0
fi
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-5}
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
CC=$CLANG_CC CXX=$CLANG_CXX cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDIDORA_BUILD_FUZZERS=ON -DDIDORA_BUILD_TESTS=OFF -DDIDORA_BUILD_BENCH=OFF > /dev/null
# shellcheck disable=SC2086 # FUZZ_TARGETS is a list of names
cmake --build "$BUILD" --target ${FUZZ_TARGETS:-fuzzers} ${BUILD_JOBS:+-j "$BUILD_JOBS"}

status=0
# The image readers may allocate a declared picture (up to 500 megapixels of
# 16-bit RGB, 3 GB) before its data can prove it (compressions whose expansion
# has no bound); the allocation is never touched, so for them only resident
# memory counts against the limit (a single allocation may be larger). A
# reflection map is at most 16 megapixels: no single allocation of its reader
# comes near 512 MB, so one that does is a finding.
# FUZZ_TARGETS="a b" runs only those targets.
for entry in "fuzz_jpeg_reader jpeg 8192" "fuzz_tiff_reader tiff 8192" "fuzz_preset_reader preset" \
             "fuzz_parameter_texts parameter-texts" "fuzz_protocol_messages protocol-messages" \
             "fuzz_parameter_blob parameter-blob" "fuzz_plugin_pixel_requests plugin-pixel-requests" \
             "fuzz_reflection_map_file reflection-map 512" "fuzz_preset_cache preset-cache" \
             "fuzz_flickr_answers flickr-answers" "fuzz_installer_payload installer-payload" \
             "fuzz_installer_records installer-records"; do
  read -r target kind mallocLimit <<< "$entry"
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $target "* ]]; then continue; fi
  work="$BUILD/fuzz-work/$target"
  findings="$BUILD/fuzz-findings/$target"
  log="$BUILD/fuzz-findings/$target.log"
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  inputs=("fuzz/corpus/$kind")
  if [ -d "fuzz/regressions/$kind" ]; then inputs+=("fuzz/regressions/$kind"); fi
  # New inputs go to the scratch corpus (the first folder); the stored ones
  # are only read.
  if QT_QPA_PLATFORM=offscreen "$BUILD/fuzz/$target" "$work" "${inputs[@]}" -max_total_time="$SECONDS_EACH" \
       -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb="${mallocLimit:-2560}" -artifact_prefix="$findings/" -print_final_stats=1 > "$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $target ${SECONDS_EACH}s, $runs inputs, no finding"
  else
    echo "fuzz: $target found a fault; input in $findings, log $log"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
