#!/usr/bin/env bash
# ./run.sh with a display runs the programs in run/: what a run writes into
# data/ (the drivers' profiles, dump/, the tracks' lap records) lands in
# run/data/, never in the checkout's data/, while the rest of data/ is the
# checkout's; a track copied into run/ keeps what earlier runs wrote. Run on a copy
# of run.sh in a stand-in checkout whose set-up does nothing and whose race
# host writes its driver's profile as the engine does (relative to its
# working folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/run.sh" .
printf '#!/bin/sh\nexit 0\n' >setup.sh
mkdir -p build/tools/racehost data/cars/sample data/tracks/ringwood data/gui
echo "track" >data/tracks/ringwood/track.ini
echo "car" >data/cars/sample/car.ini
echo "gui" >data/gui/gui.ini
cat >build/tools/racehost/racehost <<'STANDIN'
#!/bin/sh
mkdir -p data/drivers/default data/dump
echo "[misc]" >data/drivers/default/driver.ini
echo "lap" >data/dump/laplog.txt
echo "best $$" >>data/tracks/ringwood/bestlaps.ini
echo "compiled" >data/cars/sample/script.vcx
STANDIN
chmod +x setup.sh build/tools/racehost/racehost
fail() { echo "FAIL: $*" >&2; exit 1; }
# A link to the whole of data/ as earlier runs left it is replaced.
mkdir -p run
ln -s "$work/data" run/data
DISPLAY=:none ./run.sh race >out.txt 2>&1 || fail "run.sh race ended with $? ($(cat out.txt))"
# A second run races on the copy the first one made.
DISPLAY=:none ./run.sh race >out.txt 2>&1 || fail "the second run.sh race ended with $? ($(cat out.txt))"
[ "$(find data -type f | sort | tr '\n' ' ')" = "data/cars/sample/car.ini data/gui/gui.ini data/tracks/ringwood/track.ini " ] ||
  fail "the checkout's data/ holds new files: $(find data -type f | tr '\n' ' ')"
[ ! -L run/data/tracks ] && [ ! -L run/data/tracks/ringwood ] || fail "run/data/tracks is the checkout's"
[ ! -L run/data/cars ] && [ ! -L run/data/cars/sample ] || fail "run/data/cars is the checkout's"
[ -s run/data/cars/sample/script.vcx ] && [ -s run/data/cars/sample/car.ini ] || fail "the car's copy is not whole"
[ "$(wc -l <run/data/tracks/ringwood/bestlaps.ini)" = 2 ] || fail "the track's copy did not keep the first run's lap records"
[ -s run/data/tracks/ringwood/track.ini ] || fail "the track's copy is not whole"
[ ! -e data/drivers ] || fail "the driver's profile was written into the checkout's data/"
[ ! -e data/dump ] || fail "dump/ was written into the checkout's data/"
[ -s run/data/drivers/default/driver.ini ] || fail "no driver's profile in run/data/"
[ -s run/data/dump/laplog.txt ] || fail "no lap log in run/data/dump/"
[ "$(readlink run/data/gui)" = "$work/data/gui" ] || fail "run/data/gui is not the checkout's"
echo "a window run writes into run/data/ only"
