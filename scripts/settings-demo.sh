#!/usr/bin/env bash
# Runs userSettingsUpdate on the sample files in examples/ (in a temporary copy) and shows
# what it changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/release
scripts/install-deps.sh
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target userSettingsUpdate
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/userSettings.xml examples/defaultUserSettings.xml "$work"
echo "== userSettings.xml before =="
cat "$work/userSettings.xml"
(cd "$work" && "$build/settings/userSettingsUpdate" "${1:-de_DE}") && status=0 || status=$?
echo "== userSettingsUpdate ${1:-de_DE}: exit status $status =="
echo "== userSettings.xml after (CR LF line ends) =="
tr -d '\r' < "$work/userSettings.xml"
echo "== changes =="
diff <(tr -d '\r' < examples/userSettings.xml) <(tr -d '\r' < "$work/userSettings.xml") || true
