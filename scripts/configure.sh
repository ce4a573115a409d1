#!/usr/bin/env bash
# Sourced by the run and test commands: installs the Debian packages the
# suite needs and configures the build folder. Sets root, build and jobs.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VKR_BUILD_DIR:-$root/build}
jobs=${VKR_JOBS:-$(nproc)}
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
