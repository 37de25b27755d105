#!/usr/bin/env bash
# Fails when clang-tidy, with the repository's .clang-tidy, finds anything
# in the product's sources: every C++ source under common/, plugin/ and ui/
# that the build compiles, and the headers of those folders they include
# (generated files, which live in the build folder, are not looked at).
#
#   scripts/check-tidy.sh BUILD_DIR     BUILD_DIR holds compile_commands.json
#
# CLANG_TIDY names the program (default clang-tidy); the files are checked
# in parallel, one clang-tidy per processor.
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
cd "$(dirname "$0")/.."
root=$PWD
tidy=${CLANG_TIDY:-clang-tidy}
database="$build/compile_commands.json"
[ -f "$database" ] || { echo "tidy: no $database (configure with CMAKE_EXPORT_COMPILE_COMMANDS)" >&2; exit 1; }

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files -co --exclude-standard -- 'common/*.cpp' 'plugin/*.cpp' 'ui/*.cpp')
else
  mapfile -t sources < <(find common plugin ui -name '*.cpp' | sort)
fi
# Only what this build compiles: a source left out by the configuration has
# no compile command to check it with.
mapfile -t files < <(python3 - "$database" "$root" "${sources[@]}" <<'PY'
import json, os, sys
database, root, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
compiled = {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in json.load(open(database))}
for s in sources:
    if os.path.realpath(os.path.join(root, s)) in compiled:
        print(s)
PY
)
[ ${#files[@]} -gt 0 ] || { echo "tidy: none of the sources is in $database" >&2; exit 1; }

# Headers count only from the source tree's own three folders.
escaped=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
filter="^$escaped/(common|plugin|ui)/"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 1 "$tidy" -p "$build" --quiet --header-filter="$filter" \
    --extra-arg=-Wno-unknown-warning-option >"$log" 2>/dev/null || status=$?
if [ "$status" -ne 0 ] || grep -qE '(warning|error):' "$log"; then
  cat "$log"
  echo "tidy: $(grep -cE '(warning|error):' "$log") findings in ${#files[@]} files" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files without findings"
