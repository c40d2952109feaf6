#!/usr/bin/env bash
# The main job: builds korvel and KORVEL.COM (nothing else), then runs
# KORVEL.COM in DOSBox from a sample batch file and shows the variables it
# set. It installs only what it runs, the demo's part of scripts/setup.sh
# (no Wine, mingw-w64, clang or lintian: scripts/test.sh brings those). What
# apt-get, CMake and the build print goes to a log file; the screen gets one
# line for each step.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-demo
mkdir -p "$build"
log=$build/demo.log
: > "$log"

step_width=44
. scripts/steps.sh

. scripts/setup.sh
step "Installing the tools (apt-get)" korvel_setup $KORVEL_DEMO_PACKAGES
step "Configuring the build in $build" cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF
step "Building korvel and KORVEL.COM" cmake --build "$build" -j "$(nproc)" --target korvel korvel_com
echo "    $build/korvel and $build/KORVEL.COM ($(stat -c %s "$build/KORVEL.COM") bytes); log: $log"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/KORVEL.COM" "$work/"
printf 'sample\r\n' > "$work/REPORT.TXT"
touch -d 'yesterday 09:30' "$work/REPORT.TXT"

# The batch file a user would write: today's date, last Monday, a week on,
# the weekday's name, whether REPORT.TXT is older than today, a sortable
# date and the ISO week for file names, and the line PRINT writes for capture.
cat > "$work/DEMO.BAT" <<'BAT'
@echo off
KORVEL TODAY Y SVAR 7 FILE REPORT.TXT > RUN.TXT
KORVEL MONDAY DOW MON Q
KORVEL DAY WD Q
KORVEL LATER DIF 30 ENV 3 Q
call LATER.BAT
KORVEL STAMP FMT YYYY-MM-DD Q
KORVEL WEEK FMT GGGG-WW Q
KORVEL ISO FMT YYYYMMDD PRINT > PRINT.TXT
echo TODAY=%TODAY%> VARS.TXT
echo TODAY2=%TODAY2%>> VARS.TXT
echo TODAYF=%TODAYF%>> VARS.TXT
echo MONDAY=%MONDAY%>> VARS.TXT
echo DAY=%DAY%>> VARS.TXT
echo LATER=%LATER%>> VARS.TXT
echo STAMP=%STAMP%>> VARS.TXT
echo WEEK=%WEEK%>> VARS.TXT
BAT

run_dosbox() {
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf tests/dos/dosbox.conf \
        -c "mount c $work" -c "c:" -c "call DEMO.BAT" -c exit </dev/null
    [ -f "$work/VARS.TXT" ]
}
step "Running DEMO.BAT in DOSBox" run_dosbox

echo
echo "DEMO.BAT, run by KORVEL.COM in DOSBox on $(date +'%A %d %B %Y'):"
sed 's/^/    /' "$work/DEMO.BAT"
echo "What KORVEL.COM printed on its first run:"
tr -d '\r' < "$work/RUN.TXT" | sed 's/^/    /'
echo "LATER.BAT, written with ENV 3:"
od -c "$work/LATER.BAT" | sed 's/^/    /'
echo "What KORVEL ISO FMT YYYYMMDD PRINT wrote, for capture:"
od -c "$work/PRINT.TXT" | sed 's/^/    /'
echo "The variables the batch file saw:"
tr -d '\r' < "$work/VARS.TXT" | sed 's/^/    /'
