#!/usr/bin/env bash
# Formats C++ sources with .clang-format (clang-format 14).
#   scripts/format.sh            every line changed since the house style came
#                                in (what scripts/check-format.sh checks),
#                                committed or not, in the working tree;
#   scripts/format.sh FILE...    the whole of the named files.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format-14}
if [ $# -gt 0 ]; then
  exec "$CLANG_FORMAT" -i --style=file "$@"
fi
source scripts/format-lines.sh
declare -A ranges=()
while read -r file range; do
  ranges[$file]+=" --lines=$range"
done < <(changed_line_ranges "$(format_base)")
for file in "${!ranges[@]}"; do
  [ -f "$file" ] || continue
  # shellcheck disable=SC2086
  "$CLANG_FORMAT" -i --style=file ${ranges[$file]} "$file"
done
