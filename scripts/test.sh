#!/usr/bin/env bash
# Installs what the suite needs, configures, builds everything (tests and
# benchmarks) and runs the tests; where clang is present it also builds the
# fuzz targets and runs them side by side within one shared fuzzing budget
# (VKR_FUZZ_BUDGET seconds in all, divided among the targets).
set -euo pipefail
source "$(dirname "$0")/configure.sh"
cmake --build "$build" -j "$jobs"
status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600) || status=$?

if command -v clang++ >/dev/null 2>&1 && [ -n "$(ls "$root"/tests/fuzz/*.cmake 2>/dev/null)" ]; then
  fuzz="$build-fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVKR_FUZZ=ON \
    -DVKR_FUZZ_BUDGET="${VKR_FUZZ_BUDGET:-960}" -DVKR_FUZZ_SECONDS="${VKR_FUZZ_SECONDS:-}"
  cmake --build "$fuzz" -j "$jobs" --target fuzz_all
  (cd "$fuzz" && ctest --output-on-failure -j "$jobs") || status=$?
fi
exit $status
