#!/usr/bin/env bash
# Runs userSettingsUpdate on the sample files in examples/ (in a temporary copy) and shows
# what it changed. The language defaults to fr_FR (the sample has de_DE, so the locale change
# shows); an empty argument is passed on as empty, which the tool takes as en_US.
set -euo pipefail
# shellcheck source=scripts/lib/release-build.sh
source "$(dirname "$0")/lib/release-build.sh"
build_release userSettingsUpdate
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/userSettings.xml examples/defaultUserSettings.xml "$work"
echo "== userSettings.xml before =="
cat "$work/userSettings.xml"
language=${1-fr_FR}
(cd "$work" && "$build/settings/userSettingsUpdate" "$language") && status=0 || status=$?
echo "== userSettingsUpdate '$language': exit status $status =="
echo "== userSettings.xml after (CR LF line ends) =="
tr -d '\r' < "$work/userSettings.xml"
echo "== changes =="
diff <(tr -d '\r' < examples/userSettings.xml) <(tr -d '\r' < "$work/userSettings.xml") || true
