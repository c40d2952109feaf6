#!/usr/bin/env bash
# Every test, in the order it runs:
#   1. the unit tests under ASan+UBSan (build-asan; no KORVEL.COM there);
#   2. a bounded fuzzing run of the environment writers (build-fuzz, clang);
#   3. every test of the normal build (build): unit, command-line, DOSBox,
#      the KORVEL.COM size budget and 8086 entry check, the release (manuals,
#      install and lintian, DOS package, the build from its sources and the
#      build with a compiler alone) and the lint checks (format, include
#      rules).
# The quick, narrow checks come first, so a fault in the writers shows before
# the long DOSBox suites start. What apt-get, CMake, the builds and CTest
# print goes to build/test.log; the screen gets one line for each step, the
# end of each failing test's output, and last the verdict, one line:
#   test.sh: 480 passed, 0 failed
# The tests and the benchmark are asked for by name, so a missing library
# stops the run instead of leaving its tests out.
#
# A test leaves /dev/shm as it found it: the faked clock's names that a CTest
# run leaves there (sem.faketime_sem_PID, faketime_shm_PID; see
# tests/support/host_runs.py) count as a failure. So that what is left is the
# run's own, and not that of another run on the machine, each CTest run gets a
# /dev/shm of its own, empty, in a mount namespace of its own; that takes root
# (unshare, mount) and a /dev/shm that is a mount, and elsewhere the runs share
# the machine's and the check is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=build/test.log
: > "$log"
jobs=$(nproc)
passed=0
failed=0

verdict() {
    echo "test.sh: $passed passed, $failed failed"
}

step_width=52
. scripts/steps.sh
step_failed() {
    failed=$((failed + 1))
    verdict
}

# own_shm FILE COMMAND...: the command with an empty /dev/shm of its own; the
# faked clock's names that it leaves there are written to FILE, one a line.
# The namespace's copy of /dev/shm is made private before the new one goes
# on it, so that it shows nowhere else; its other mounts stay as they are (in
# fresh.sh's root, / is no mount point, whose propagation could be changed).
own_shm() {
    unshare --mount --propagation unchanged sh -c '
        mount --make-private /dev/shm && mount -t tmpfs -o mode=1777 korvel-tests /dev/shm ||
            exit 1
        "$@"
        status=$?
        ls -A /dev/shm | grep faketime >"$0"
        exit $status' "$@"
}
if own_shm /dev/null true 2>/dev/null; then
    shm_check=yes
else
    shm_check=
    echo "No /dev/shm of their own for the tests (that takes root, and /dev/shm a mount):" \
        "what they leave there is not checked"
fi

# tests TEXT DIR CTEST-OPTION...: one CTest run, its results counted from the
# JUnit file CTest writes; the end of each failing test's output is shown, and
# the faked clock's names that the run left in /dev/shm.
tests() {
    local text=$1 dir=$2
    shift 2
    local junit=$PWD/$dir/test-results.xml
    local left=$PWD/$dir/shm-left.txt
    rm -f "$junit" "$left"
    printf '%-*s' "$step_width" "$text ..."
    local ctest=(ctest --test-dir "$dir" --output-on-failure --output-junit "$junit"
                 -j "$jobs" "$@")
    if [ -n "$shm_check" ]; then
        own_shm "$left" "${ctest[@]}" >>"$log" 2>&1 || true
    else
        "${ctest[@]}" >>"$log" 2>&1 || true
    fi
    # The first line: the counts; then the end of each failing test's output.
    local report
    if ! report=$(python3 - "$junit" <<'PY'
import sys
import xml.etree.ElementTree as ET

good, bad, tails = 0, 0, []
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status = case.get("status")
    if status == "disabled":
        continue
    if status != "run" or case.find("failure") is not None:  # failed, or not run at all
        bad += 1
        out = (case.findtext("system-out") or "").rstrip("\n").split("\n")
        tails.append("    %s %s; the end of its output:"
                     % (case.get("name"), "was not run" if status == "notrun" else "failed"))
        tails += ["        " + line for line in out[-15:]]
    else:
        good += 1
print(good, bad)
print("\n".join(tails))
PY
    ); then
        echo " FAILED (no results; see $log)"
        failed=$((failed + 1))
        return
    fi
    local counts=${report%%$'\n'*}
    local good=${counts% *} bad=${counts#* }
    passed=$((passed + good))
    failed=$((failed + bad))
    if [ "$bad" -eq 0 ] && [ "$good" -gt 0 ]; then
        echo " $good passed"
    else
        echo " $good passed, $bad failed"
        [ "$report" = "$counts" ] || printf '%s\n' "${report#*$'\n'}"
        [ "$good" -gt 0 ] || failed=$((failed + 1)) # a run of no tests is a failure too
    fi
    if [ -s "$left" ]; then
        failed=$((failed + 1))
        echo "    FAILED: the run left $(wc -l <"$left") names of the faked clock in /dev/shm:"
        head -n 8 "$left" | sed 's/^/        /'
    fi
}

. scripts/setup.sh
step "Installing the tools (apt-get)" korvel_setup $KORVEL_DEMO_PACKAGES $KORVEL_TEST_PACKAGES

step "Configuring build-asan" cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKORVEL_SANITIZE=ON -DKORVEL_DOS=OFF -DKORVEL_WINDOWS=OFF -DKORVEL_TESTS=ON -DKORVEL_BENCH=OFF
step "Building build-asan" cmake --build build-asan -j "$jobs"
tests "Unit tests under ASan+UBSan (build-asan)" build-asan -L unit

step "Configuring build-fuzz (clang)" cmake -S . -B build-fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVEL_FUZZ=ON \
    -DKORVEL_TESTS=OFF -DKORVEL_DOS=OFF -DKORVEL_WINDOWS=OFF -DKORVEL_BENCH=OFF
step "Building build-fuzz" cmake --build build-fuzz -j "$jobs"
tests "Fuzzing the environment writers (build-fuzz)" build-fuzz -L fuzz

step "Configuring build" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVEL_TESTS=ON -DKORVEL_BENCH=ON
step "Building build" cmake --build build -j "$jobs"
tests "Every test of build" build

echo "Log: $log"
verdict
[ "$failed" -eq 0 ]
