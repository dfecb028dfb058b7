#!/usr/bin/env bash
# Brings the desktop program's translation sources (kestrune/ui/translations/*.ts) up to date
# with the texts marked in its code, for a translator to fill in (Qt Linguist or any editor).
# With --check it changes nothing and fails when a language lacks a translation of a marked
# text, or still holds one of a text the code no longer has.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || true)
[ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
[ -x "$lupdate" ] || { echo "translations: lupdate not found (scripts/install-deps.sh)" >&2; exit 1; }
sources=(kestrune/ui -I kestrune)
ts_files=(kestrune/ui/translations/kestrune_*.ts)

if [ "${1:-}" != "--check" ]; then
  "$lupdate" -silent -locations none -no-obsolete "${sources[@]}" -ts "${ts_files[@]}"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for ts in "${ts_files[@]}"; do
  copy="$work/$(basename "$ts")"
  cp "$ts" "$copy"
  "$lupdate" -silent -locations none "${sources[@]}" -ts "$copy"
  # An entry lupdate left unfinished lacks a translation (new, or its English changed); an
  # obsolete or vanished one belongs to a text the code no longer has.
  if grep -nE 'type="(unfinished|obsolete|vanished)"' "$copy" >"$work/found"; then
    echo "translations: $ts is not up to date with the code:" >&2
    grep -B3 -E 'type="(unfinished|obsolete|vanished)"' "$copy" | grep -E '<source>' | sed 's/^/  /' >&2
    status=1
  fi
  if ! cmp -s "$ts" "$copy"; then
    echo "translations: $ts differs from what lupdate makes of the code; run scripts/translations.sh" >&2
    diff -u "$ts" "$copy" | head -40 >&2 || true
    status=1
  fi
done
[ $status -eq 0 ] && echo "translations: ${#ts_files[@]} languages complete"
exit $status
