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
targets=(settings_tool_fuzzer unit_naming_fuzzer site_protocol_fuzzer site_service_fuzzer)

cmake -S "$root" -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKESTRUNE_SANITIZE=address,undefined -DKESTRUNE_BUILD_FUZZERS=ON \
  -DKESTRUNE_BUILD_GUI=OFF -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_BUILD_BENCHMARKS=OFF \
  -DKESTRUNE_WITH_LIBUSB=OFF ${KESTRUNE_CMAKE_ARGS:-} >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]}"

# The targets run side by side: on a machine with fewer cores than targets each gets a share of
# the cores for the whole time, and the stage takes one target's time instead of the sum.
run_target() { # target
  local target=$1
  # The run adds what it finds to a working corpus; the seeds in the repository stay as they are.
  local work=build/fuzz/corpus/$target findings=build/fuzz/findings/$target
  mkdir -p "$work" "$findings"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" >"build/fuzz/$target.log" 2>&1
}
pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  log=build/fuzz/$target.log
  if wait "${pids[$i]}"; then
    result=ok
  else
    result=FINDING
    status=1
    tail -n 60 "$log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$target: $result, ${runs:-?} runs in ${seconds} s, corpus $(ls "build/fuzz/corpus/$target" | wc -l) inputs"
done
exit $status
