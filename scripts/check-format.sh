#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format
# makes of it with the repository's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t files < <(find common plugin ui tests bench fuzz -name '*.cpp' -o -name '*.h' 2>/dev/null)
fi
"$format" --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as clang-format writes them"
