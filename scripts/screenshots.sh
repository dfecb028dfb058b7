#!/usr/bin/env bash
# Redraws the README's pictures of the windows (docs/screenshots/*.png, and in French and German
# docs/screenshots/fr/ and de/) on demo units, with the offscreen Qt platform: no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KESTRUNE_BUILD_DIR:-$root/build/release}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target kestrune_screenshots
mkdir -p docs/screenshots
# The tool waits for what each picture must show (no sleeping), so every run draws the same
# pictures; it makes its own private runtime folder.
QT_QPA_PLATFORM=offscreen "$build/tools/kestrune_screenshots" "$root/docs/screenshots"
for language in fr de; do
  mkdir -p "docs/screenshots/$language"
  QT_QPA_PLATFORM=offscreen "$build/tools/kestrune_screenshots" \
    "$root/docs/screenshots/$language" "$language"
done
