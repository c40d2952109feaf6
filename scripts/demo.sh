#!/usr/bin/env bash
# The main job: builds korvel and KORVEL.COM, then runs KORVEL.COM in DOSBox
# from a sample batch file and shows the variables it set.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
korvel_setup

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp build/KORVEL.COM "$work/"
printf 'sample\r\n' > "$work/REPORT.TXT"
touch -d 'yesterday 09:30' "$work/REPORT.TXT"

# The batch file a user would write: today's date, last Monday, a week on,
# the weekday's name, and whether REPORT.TXT is older than today.
cat > "$work/DEMO.BAT" <<'BAT'
@echo off
KORVEL TODAY Y SVAR 7 FILE REPORT.TXT > RUN.TXT
KORVEL MONDAY DOW MON > NUL
KORVEL DAY WD > NUL
KORVEL LATER DIF 30 ENV 3 > NUL
call LATER.BAT
echo TODAY=%TODAY%> VARS.TXT
echo TODAY2=%TODAY2%>> VARS.TXT
echo TODAYF=%TODAYF%>> VARS.TXT
echo MONDAY=%MONDAY%>> VARS.TXT
echo DAY=%DAY%>> VARS.TXT
echo LATER=%LATER%>> VARS.TXT
BAT


echo "DEMO.BAT, run by KORVEL.COM in DOSBox on $(date +'%A %d %B %Y'):"
sed 's/^/    /' "$work/DEMO.BAT"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf tests/dos/dosbox.conf \
    -c "mount c $work" -c "c:" -c "call DEMO.BAT" -c exit >/dev/null 2>&1 </dev/null
echo "What KORVEL.COM printed on its first run:"
tr -d '\r' < "$work/RUN.TXT" | sed 's/^/    /'
echo "The variables the batch file saw:"
tr -d '\r' < "$work/VARS.TXT" | sed 's/^/    /'
echo "LATER.BAT, written with ENV 3:"
od -c "$work/LATER.BAT" | sed 's/^/    /'
