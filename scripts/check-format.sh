#!/usr/bin/env bash
# Checks that every C++ line changed since the house style came in (the
# commit that added this script) follows .clang-format, with clang-format 14.
# Older lines stay as they are until they are next changed, so branches in
# flight keep rebasing cleanly. Prints the changes needed and fails when there
# are any; scripts/format.sh makes them. Exit 77: no clang-format or no git
# history to compare with (the test that runs this counts it as skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$CLANG_FORMAT" >/dev/null || ! command -v git-clang-format-14 >/dev/null; then
  echo "check-format: $CLANG_FORMAT (and git-clang-format-14) not found" >&2
  exit 77
fi
if ! git rev-parse --verify -q HEAD >/dev/null 2>&1; then
  echo "check-format: not a git checkout" >&2
  exit 77
fi
base=$(git log --diff-filter=A --format=%H -- scripts/check-format.sh | tail -n 1)
if [ -z "$base" ]; then
  base=HEAD # the script is not committed yet: check what is not committed
fi
out=$(git clang-format-14 --binary "$CLANG_FORMAT" --diff --extensions c,cc,cpp,h,hpp "$base" 2>&1)
case "$out" in
  "no modified files to format"* | "clang-format did not modify any files"*)
    exit 0
    ;;
esac
echo "$out"
echo "check-format: the changed lines above do not follow .clang-format; run scripts/format.sh" >&2
exit 1
