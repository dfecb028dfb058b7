#!/usr/bin/env bash
# Builds the settings tool and its benchmark in <build-dir> (a configured build tree) and runs
# the benchmark: time of whole runs at 10,000, 100,000 and 1,000,000 lines, cp+sync of the same
# files for comparison, and the tool's peak memory.
#   benchmarks/settings/run.sh <build-dir> [work-dir]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 <build-dir> [work-dir]" >&2
  exit 2
fi
build=$1
work=${2:-$build/settings-benchmark-files}
cmake --build "$build" --target userSettingsUpdate settings_tool_benchmark >/dev/null
"$build/benchmarks/settings/settings_tool_benchmark" "$build/settings/userSettingsUpdate" "$work"
