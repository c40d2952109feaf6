#!/usr/bin/env bash
# Every test, in the order it runs:
#   1. the unit tests under ASan+UBSan (build-asan; no KORVEL.COM there);
#   2. a bounded fuzzing run of the environment writers (build-fuzz, clang);
#   3. every test of the normal build (build): unit, command-line, DOSBox,
#      the KORVEL.COM size budget and 8086 entry check, the release (manuals,
#      install, DOS package, the build from its sources) and the lint checks
#      (format, include rules).
# The quick, narrow checks come first, so a fault in the writers shows before
# the long DOSBox suites start.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
korvel_setup

jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON \
    -DKORVEL_DOS=OFF -DKORVEL_WINDOWS=OFF -DKORVEL_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKORVEL_FUZZ=ON -DKORVEL_TESTS=OFF -DKORVEL_DOS=OFF -DKORVEL_WINDOWS=OFF -DKORVEL_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure -L fuzz

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
