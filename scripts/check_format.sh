#!/bin/sh
# Fails, naming them, on C and C++ files that differ from the style in
# .clang-format. Run with --fix to rewrite them instead.
set -e
root=${1:-.}
fix=${2:-}
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format not installed (scripts/deps.sh)" >&2; exit 1; }
if [ -d .git ] || [ -f .git ]; then
  files=$(git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
else
  files=$(find bench file fuzz gst include python scripts src tests tools \
    -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' 2>/dev/null)
fi
if [ "$fix" = "--fix" ]; then
  echo "$files" | xargs clang-format -i
  exit 0
fi
bad=0
for f in $files; do
  clang-format "$f" | cmp -s - "$f" || { echo "not formatted: $f" >&2; bad=1; }
done
[ $bad = 0 ] || echo "fix with: scripts/check_format.sh . --fix" >&2
exit $bad
