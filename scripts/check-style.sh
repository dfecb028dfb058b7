#!/usr/bin/env bash
# Fails on a source file that differs from .clang-format, on a clang-tidy finding (.clang-tidy)
# in the program sources or a naming finding in the tests and benchmarks, on a desktop file
# that desktop-file-validate does not pass, and on a marked text of the desktop program that a
# language lacks (or a translation whose text the code no longer has), and on an include across
# the layers (the session below both front ends, the unit layer below the session).
# Usage: scripts/check-style.sh BUILD_DIR   (a configured build with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/check-style.sh BUILD_DIR}

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

# The layers: the session stands below both front ends, the unit and transport layers below the
# session, and neither front end knows the other. An include across a line fails here.
layering() { # what, folders..., -- forbidden include prefix
  local what=$1; shift
  local folders=()
  while [ "$1" != -- ]; do folders+=("$1"); shift; done
  shift
  local found
  found=$(git grep -nE "^#include \"($1)/" -- "${folders[@]}" || true)
  if [ -n "$found" ]; then
    echo "$found"
    echo "layers: $what"
    exit 1
  fi
}
layering "the session includes a front end" kestrune/session -- 'ui|term'
layering "the unit layer includes the session" kestrune/unit kestrune/usb kestrune/usblib \
  kestrune/transport -- 'session'
layering "the desktop program includes kestrune-term" kestrune/ui -- 'term'
layering "kestrune-term includes the desktop program" kestrune/term -- 'ui'
echo "layers: clean"

# The programs' own sources get every check of .clang-tidy; tests and benchmarks only the naming
# rule (their own .clang-tidy). The fuzz targets are built in a tree of their own and are held to
# the format only.
mapfile -t checked < <(git ls-files 'kestrune/*.cpp' 'settings/*.cpp' 'tools/*.cpp' 'tests/*.cpp' 'benchmarks/*.cpp')
echo "clang-tidy: ${#checked[@]} files"
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${checked[@]/#/$PWD/}" > "$build/clang-tidy.log" 2>&1 ||
  { grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u; echo "clang-tidy: findings above"; exit 1; }

desktop-file-validate packaging/kestrune.desktop
scripts/translations.sh --check
echo "style: clean"
