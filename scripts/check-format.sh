#!/usr/bin/env bash
# Checks that every C++ line changed since the house style came in (the
# commit that added this script) follows .clang-format, with clang-format 14.
# Older lines stay as they are until they are next changed, so branches in
# flight keep rebasing cleanly; a file that was only moved keeps its lines.
# Prints the changes needed and fails when there are any; scripts/format.sh
# makes them. Exit 77: no clang-format or no git history to compare with (the
# test that runs this counts it as skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check-format: $CLANG_FORMAT not found" >&2
  exit 77
fi
if ! git rev-parse --verify -q HEAD >/dev/null 2>&1; then
  echo "check-format: not a git checkout" >&2
  exit 77
fi
source scripts/format-lines.sh
base=$(format_base)
if [ "$base" = HEAD ] && ! git ls-files --error-unmatch scripts/check-format.sh >/dev/null 2>&1; then
  base=HEAD # the script is not committed yet: check what is not committed
fi

declare -A ranges=()
while read -r file range; do
  ranges[$file]+=" --lines=$range"
done < <(changed_line_ranges "$base")

# One clang-format per file (C++ file names hold no blanks), several at once;
# each prints the changes its file needs.
check_one() {
  local file=$1
  shift
  [ -f "$file" ] || return 0
  "$CLANG_FORMAT" --style=file "$@" "$file" | diff -u --label "a/$file" --label "b/$file" "$file" - || true
}
export -f check_one
export CLANG_FORMAT
out=$(for file in "${!ranges[@]}"; do echo "$file${ranges[$file]}"; done |
  xargs -P "$(nproc)" -L 1 bash -c 'check_one "$@"' _)
if [ -n "$out" ]; then
  echo "$out"
  echo "check-format: the changed lines above do not follow .clang-format; run scripts/format.sh" >&2
  exit 1
fi
