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
base=$(git log --diff-filter=A --format=%H -- scripts/check-format.sh | tail -n 1)
# --force: the formatted text is made from the working tree's files, so
# writing it back over uncommitted changes loses none of them.
git clang-format-14 --force --binary "$CLANG_FORMAT" --extensions c,cc,cpp,h,hpp "${base:-HEAD}"
