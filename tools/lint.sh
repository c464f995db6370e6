#!/bin/sh
# The lint step of `make check`, from the repository root after a build:
#   tools/lint.sh [BUILD_DIR] [JOBS]
# 1. clang-format --dry-run -Werror over every C++ source and header the
#    repository tracks (.clang-format); the generated tables (*.inc) are
#    left as their generators write them.
# 2. clang-tidy (.clang-tidy: bugprone, performance and a set of readability
#    checks) over every source file under src/, with the
#    build's compile_commands.json.
# Exits with status 1 when either finds something.
set -u
build=${1:-build}
jobs=${2:-2}
status=0

# The tracked files; in a source tree without git (a tarball), every C++
# file outside the build folders.
if files=$(git ls-files '*.cpp' '*.h' 2>/dev/null) && [ -n "$files" ]; then
  :
else
  files=$(find src tests fuzz bench -name '*.cpp' -o -name '*.h' | sort)
fi
if [ -z "$files" ]; then
  echo "lint: no C++ file found"
  exit 1
fi
# shellcheck disable=SC2086
clang-format --dry-run -Werror $files || status=1

if [ ! -f "$build/compile_commands.json" ]; then
  echo "no $build/compile_commands.json: build first (make build)"
  exit 1
fi
# clang-tidy writes its findings to standard output and a count of the
# warnings it filtered out to standard error: only the findings are kept.
find src -name '*.cpp' | sort |
  xargs -P "$jobs" -n 1 sh -c 'clang-tidy -p "$0" --quiet "$1" 2>/dev/null' "$build" > "$build/tidy.log"
tidy=$?
cat "$build/tidy.log"
[ $tidy -eq 0 ] || status=1
[ $status -eq 0 ] && echo "lint: clean"
exit $status
