#!/usr/bin/env bash
# Every test: the unit, command-line and DOSBox tests over the normal build
# (korvel and KORVEL.COM), the unit tests again under ASan+UBSan, and a
# bounded fuzzing run of the environment writers.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
korvel_setup

jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON \
    -DKORVEL_DOS=OFF -DKORVEL_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKORVEL_FUZZ=ON -DKORVEL_TESTS=OFF -DKORVEL_DOS=OFF -DKORVEL_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure -L fuzz

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
