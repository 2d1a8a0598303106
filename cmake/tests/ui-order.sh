#!/usr/bin/env bash
# The configure-time check of the UI layers (didora_check_ui_order in
# cmake/Didora.cmake), run on small trees of header-only libraries: each case
# names the links of a few libraries and whether configuring must pass or
# fail, and with what message.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
helpers="$here/../Didora.cmake"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# run_case NAME EXPECT(pass|fail) MESSAGE-PATTERN LIBRARY...
# Each LIBRARY is folder:target[:link,link...]; every folder gets one header.
run_case() {
  local name="$1" expect="$2" pattern="$3"
  shift 3
  local tree="$work/$name"
  mkdir -p "$tree"
  {
    echo 'cmake_minimum_required(VERSION 3.20)'
    echo 'project(UiOrderCase LANGUAGES NONE)'
    echo "include(\"$helpers\")"
  } >"$tree/CMakeLists.txt"
  local spec folder target links
  for spec in "$@"; do
    IFS=: read -r folder target links <<<"$spec"
    mkdir -p "$tree/$folder"
    touch "$tree/$folder/$target.h"
    echo "didora_add_library($target SOURCES $target.h PUBLIC_LIBS ${links//,/ })" >>"$tree/$folder/CMakeLists.txt"
    grep -qx "add_subdirectory($folder)" "$tree/CMakeLists.txt" || echo "add_subdirectory($folder)" >>"$tree/CMakeLists.txt"
  done
  echo 'didora_check_ui_order()' >>"$tree/CMakeLists.txt"
  local output status=0
  output="$(cmake -S "$tree" -B "$tree/build" 2>&1)" || status=$?
  if [[ $expect == pass && $status -ne 0 ]]; then
    echo "FAIL $name: configuring failed"; echo "$output"; failures=$((failures + 1)); return
  fi
  if [[ $expect == fail && $status -eq 0 ]]; then
    echo "FAIL $name: configuring passed"; failures=$((failures + 1)); return
  fi
  if [[ -n $pattern ]] && ! grep -Eq "$pattern" <<<"$output"; then
    echo "FAIL $name: no line matches '$pattern'"; echo "$output"; failures=$((failures + 1)); return
  fi
  echo "ok   $name"
}

# Every layer links only layers before it; a sub-folder belongs to its layer
# and may link its layer's other libraries.
run_case downwards pass "" \
  ui/controls:lib_controls \
  ui/preview:lib_preview:lib_controls \
  ui/presets:lib_presets:lib_controls \
  ui/presets/maps:lib_maps:lib_presets \
  ui/mainwindow/flickr:lib_flickr:lib_controls \
  ui/mainwindow:lib_window:lib_flickr,lib_maps,lib_preview \
  ui/panels:lib_panels:lib_window
# A lower layer that links a higher one, directly.
run_case upwards fail "lib_controls \(ui/controls\) links lib_preview of the later layer ui/preview" \
  ui/controls:lib_controls:lib_preview \
  ui/preview:lib_preview
# ... or through a library outside ui/.
run_case through-a-library-outside fail "lib_inpreview \(ui/inpreview\) links lib_panels of the later layer ui/panels" \
  ui/inpreview:lib_inpreview:lib_helper \
  effects/Helper:lib_helper:lib_panels \
  ui/panels:lib_panels
# A sub-folder that links a later layer is caught as its layer is.
run_case sub-folder-upwards fail "lib_maps \(ui/presets\) links lib_window of the later layer ui/mainwindow" \
  ui/presets/maps:lib_maps:lib_window \
  ui/mainwindow:lib_window
# A folder under ui/ that is no layer yet.
run_case unknown-folder fail "lib_widgets lives in ui/widgets, which is none of the UI layers" \
  ui/widgets:lib_widgets

exit $((failures > 0))
