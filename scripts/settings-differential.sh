#!/usr/bin/env bash
# settings-differential.sh LINUX_BINARY WINDOWS_BINARY [COUNT]
#
# Runs the Linux and the Windows userSettingsUpdate (the latter under Wine) on the same cases
# (COUNT generated ones, default 2000, from tests/settings/generate_cases.py, and examples/ with
# a few languages) and fails unless each pair of runs ends alike: the same exit status, the same
# bytes in the written file, the same entries in the folder, the same messages. Console lines end
# in CR LF on Windows; those are compared as LF, and the usage line's program name (the path as
# each system shows it) as PROGRAM. Then the Windows program alone: the language as typed
# (UTF-16 to UTF-8), the CR LF line ends of its messages, and a read-only file or one another
# program holds open, which must be reported and left as it was.
#
# Wine runs in a prefix of its own, made for this run (WINEPREFIX, when set, is used instead);
# its server stays up during the run so that each start costs milliseconds. JOBS (default 4)
# runs that many cases at once.
set -euo pipefail

if [ $# -lt 2 ]; then
    sed -n '2,2s/^# //p' "$0" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
linux=$(realpath "$1")
windows=$(realpath "$2")
count=${3:-2000}
jobs=${JOBS:-4}
for program in "$linux" "$windows"; do
    [ -x "$program" ] || { echo "settings-differential: no program $program" >&2; exit 2; }
done
command -v wine >/dev/null || { echo "settings-differential: wine is not installed" >&2; exit 2; }

work=$(mktemp -d)
own_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX="$work/wine"
    own_prefix=yes
fi
export WINEDEBUG=-all
cleanup() {
    if [ -n "$own_prefix" ]; then wineserver -k 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

start=$(date +%s%N)
wineboot -i >/dev/null 2>&1
wineserver -p >/dev/null 2>&1 || true

python3 "$here/tests/settings/generate_cases.py" "$work/cases" "$count"
# examples/ with the languages a user types, each a case of its own.
number=0
for language in "" de_DE fr_FR "ü_DE" "日本語"; do
    folder="$work/cases/example-$number"
    mkdir -p "$folder"
    cp "$here/examples/userSettings.xml" "$folder/user"
    cp "$here/examples/defaultUserSettings.xml" "$folder/default"
    printf '%s\0' "$language" > "$folder/args"
    number=$((number + 1))
done

# Puts a case's files in place in folder $2.
prepare() {
    local case=$1 folder=$2
    mkdir -p "$folder"
    if [ -f "$case/user" ]; then cp "$case/user" "$folder/userSettings.xml"; fi
    if [ -d "$case/user.folder" ]; then mkdir "$folder/userSettings.xml"; fi
    if [ -f "$case/default" ]; then cp "$case/default" "$folder/defaultUserSettings.xml"; fi
    if [ -d "$case/default.folder" ]; then mkdir "$folder/defaultUserSettings.xml"; fi
}

# What a run left: status, messages (line ends and program name made alike), folder, file.
summary() {
    local side=$1 name=$2
    local out="$work/out/$side/$name" folder="$work/run/$side/$name"
    echo "status $(cat "$out.status")"
    echo "-- stdout"
    sed -e 's/\r$//' -e 's/^.* \[argv1\]$/PROGRAM [argv1]/' "$out.stdout"
    echo "-- stderr"
    sed -e 's/\r$//' "$out.stderr"
    echo "-- folder"
    (cd "$folder" && find . -mindepth 1 -printf '%P %y\n' | LC_ALL=C sort)
    echo "-- userSettings.xml"
    if [ -f "$folder/userSettings.xml" ]; then od -An -c "$folder/userSettings.xml" | md5sum; fi
}

run_case() {
    local case=$1 name
    name=$(basename "$case")
    local -a args=()
    mapfile -d '' args < "$case/args"
    for side in linux windows; do
        prepare "$case" "$work/run/$side/$name"
    done
    local out="$work/out"
    (cd "$work/run/linux/$name" && "$linux" "${args[@]}" >"$out/linux/$name.stdout" \
        2>"$out/linux/$name.stderr" </dev/null) && status=0 || status=$?
    echo "$status" >"$out/linux/$name.status"
    (cd "$work/run/windows/$name" && wine "$windows" "${args[@]}" >"$out/windows/$name.stdout" \
        2>"$out/windows/$name.stderr" </dev/null) && status=0 || status=$?
    echo "$status" >"$out/windows/$name.status"
    if ! diff <(summary linux "$name") <(summary windows "$name") >"$work/differences/$name"; then
        echo "case $name differs:" >&2
        head -20 "$work/differences/$name" >&2
    else
        rm -f "$work/differences/$name"
        rm -rf "$work/run/linux/$name" "$work/run/windows/$name"
    fi
}
export -f prepare summary run_case
export work linux windows
mkdir -p "$work/out/linux" "$work/out/windows" "$work/differences" "$work/run"

find "$work/cases" -mindepth 1 -maxdepth 1 -type d -print0 | LC_ALL=C sort -z |
    xargs -0 -n 25 -P "$jobs" bash -c 'for case; do run_case "$case"; done' _
cases=$(find "$work/cases" -mindepth 1 -maxdepth 1 -type d | wc -l)
differing=$(find "$work/differences" -type f | wc -l)

# The Windows program alone.
failures=0
fail() {
    echo "Windows check failed: $*" >&2
    failures=$((failures + 1))
}
fresh() {
    rm -rf "$work/alone"
    mkdir -p "$work/alone"
    cp "$here/examples/userSettings.xml" "$here/examples/defaultUserSettings.xml" "$work/alone"
}
run_alone() {
    (cd "$work/alone" && wine "$windows" "$@" >"$work/alone.stdout" 2>"$work/alone.stderr" \
        </dev/null) && status=0 || status=$?
}

# The language as typed: one row per argument and the locale line it must give.
while IFS='|' read -r argument expected; do
    fresh
    run_alone "$argument"
    line=$(grep -a '<locale>' "$work/alone/userSettings.xml" | head -1 | tr -d '\r')
    [ "$status" = 0 ] && [ "$line" = "    <locale>$expected</locale>" ] ||
        fail "language '$argument': status $status, line '$line'"
done <<'TABLE'
|en_US
de_DE|de_DE
ü_DE|ü_DE
日本語|日本語
😀 x|😀 x
Ελληνικά_GR|Ελληνικά_GR
TABLE

fresh
run_alone
expected=$(printf 'ERROR: Incorrect number of arguments!\r\nUSAGE:\r\n')
[ "$status" = 1 ] && [ "$(head -c ${#expected} "$work/alone.stdout")" = "$expected" ] &&
    [ "$(tail -c 10 "$work/alone.stdout" | od -An -c | tr -d ' \n')" = "[argv1]\r\n" ] ||
    fail "usage lines do not end in CR LF"

# A read-only file cannot be replaced: the message of a failed deletion, the file kept.
fresh
chmod a-w "$work/alone/userSettings.xml"
before=$(md5sum <"$work/alone/userSettings.xml")
run_alone de_DE
[ "$status" = 1 ] && [ "$(cat "$work/alone.stderr")" = $'ERROR: Could not delete file userSettings.xml\r' ] &&
    [ "$(md5sum <"$work/alone/userSettings.xml")" = "$before" ] ||
    fail "read-only file: status $status, stderr '$(cat "$work/alone.stderr")'"
chmod u+w "$work/alone/userSettings.xml"

# A file another program holds open without letting it be deleted: the same.
if command -v x86_64-w64-mingw32-gcc >/dev/null; then
    x86_64-w64-mingw32-gcc -municode -O2 -o "$work/hold_open.exe" \
        "$here/tests/settings/windows/hold_open.c"
    fresh
    (cd "$work/alone" && exec wine "$work/hold_open.exe" userSettings.xml 20000 >"$work/held") &
    holder=$!
    for _ in $(seq 200); do
        grep -q held "$work/held" 2>/dev/null && break
        sleep 0.05
    done
    before=$(md5sum <"$work/alone/userSettings.xml")
    run_alone de_DE
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    [ "$status" = 1 ] && [ "$(cat "$work/alone.stderr")" = $'ERROR: Could not delete file userSettings.xml\r' ] &&
        [ "$(md5sum <"$work/alone/userSettings.xml")" = "$before" ] ||
        fail "file held open: status $status, stderr '$(cat "$work/alone.stderr")'"
else
    echo "settings-differential: no x86_64-w64-mingw32-gcc, the held-open check is left out" >&2
fi

tenths=$((($(date +%s%N) - start) / 100000000))
printf 'settings-differential: %d cases, %d differ; %d Windows checks failed; %d.%d s\n' \
    "$cases" "$differing" "$failures" $((tenths / 10)) $((tenths % 10))
[ "$differing" = 0 ] && [ "$failures" = 0 ]
