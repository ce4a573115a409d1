#!/usr/bin/env bash
# Installs what the suite needs, configures, builds everything (tests and
# benchmarks) and runs the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VKR_BUILD_DIR:-$root/build}
jobs=${VKR_JOBS:-$(nproc)}
bash "$root/scripts/install-deps.sh"
fuzz=OFF
if command -v clang++ >/dev/null 2>&1; then
  fuzz=ON
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVKR_FUZZ=$fuzz
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
