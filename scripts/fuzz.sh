#!/usr/bin/env bash
# Builds the libFuzzer targets in build/fuzz (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each one from its seed corpus for a bounded time. Exits nonzero on a finding; the
# input that caused it is kept in build/fuzz/findings/<target>/ and the log's tail is shown.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
# KESTRUNE_CMAKE_ARGS: more configure arguments (CI: warnings as errors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
targets=(settings_tool_fuzzer unit_naming_fuzzer site_protocol_fuzzer)

cmake -S "$root" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKESTRUNE_SANITIZE=address,undefined -DKESTRUNE_BUILD_FUZZERS=ON \
  -DKESTRUNE_BUILD_GUI=OFF -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_BUILD_BENCHMARKS=OFF \
  -DKESTRUNE_WITH_LIBUSB=OFF ${KESTRUNE_CMAKE_ARGS:-} >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
  # The run adds what it finds to a working corpus; the seeds in the repository stay as they are.
  work=build/fuzz/corpus/$target
  findings=build/fuzz/findings/$target
  log=build/fuzz/$target.log
  mkdir -p "$work" "$findings"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    result=ok
  else
    result=FINDING
    status=1
    tail -n 60 "$log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$target: $result, ${runs:-?} runs in ${seconds} s, corpus $(ls "$work" | wc -l) inputs"
done
exit $status
