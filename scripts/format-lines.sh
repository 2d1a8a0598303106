# Sourced by check-format.sh and format.sh: the C++ lines changed since the
# house style came in (the commit that added check-format.sh), committed or
# not, as "<file> <first>:<last>" lines. Files moved or renamed since then
# count only the lines changed in them, not the whole file.
format_base() {
  local base
  base=$(git log --diff-filter=A --format=%H -- scripts/check-format.sh | tail -n 1)
  echo "${base:-HEAD}"
}

changed_line_ranges() {
  git diff -M --diff-filter=ACMR -U0 --no-color --no-ext-diff "$1" -- \
    '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
    awk '
      /^\+\+\+ / { file = substr($0, 7); if ($0 == "+++ /dev/null") file = ""; next }
      /^@@ / && file != "" {
        split($3, r, ",")
        first = substr(r[1], 2) + 0
        count = (2 in r) ? r[2] + 0 : 1
        if (count > 0) print file, first ":" (first + count - 1)
      }'
}
