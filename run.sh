#!/usr/bin/env bash
# Sets up and builds (./setup.sh), then starts a program in the sample
# installation (data/ and the programs' ini files live in the working folder).
#
#   ./run.sh gripscope     the tyre viewer
#   ./run.sh kerbwright    the track editor
#   ./run.sh race [options]   a race of the sample cars (racehost race)
#
# With a display the program opens in run/ (the entries of data/ linked into
# run/data/, except what a run writes: the drivers' profiles and dump/ are
# run/'s own, and so is a copy of each track and car made the first time;
# its ini file copied there the first time; yours is never replaced). Without one, the
# tyre viewer runs on a virtual display in a new folder under out/, is
# driven there like a user would (it exports the sample car's curves as an
# ASCII table, writes its analysis report and takes its own screenshot) and
# the script says where the files are; the track editor runs there on the
# sample track (data/tracks/ringwood), flies a little, takes its own
# screenshot and ends. A race runs in a window where the keyboard drives
# car 0; without a display every car has its computer driver, the race runs
# on a virtual display in a new folder under out/ (its own copy of the
# tracks, so the lap records and ghosts land there), takes its pictures
# (TGA, and PNG beside them) and exits 0 when every car saw the flag.
set -euo pipefail
cd "$(dirname "$0")"
app="${1:-gripscope}"
case "$app" in
  gripscope|kerbwright|race) ;;
  *) echo "usage: $0 gripscope|kerbwright|race [race options]" >&2; exit 2 ;;
esac
./setup.sh
# The working folder of a program with a display: run/, whose data/ links
# every entry of the sample installation except the folders a run writes
# into (the drivers' profiles, dump/, the tracks and the cars, where a race
# keeps its lap records and ghosts and compiles their scripts, and the
# editor saves): those are run/'s own, so that a run never writes into
# data/ of the checkout. A track or car is copied into run/data/ the first
# time; the copy is kept with what the runs wrote into it.
window_folder() {
  mkdir -p run
  # Earlier runs linked the whole of data/ here, or its tracks and cars.
  if [ -L run/data ]; then rm run/data; fi
  mkdir -p run/data
  local f d
  for d in tracks cars; do
    if [ -L "run/data/$d" ]; then rm "run/data/$d"; fi
    mkdir -p "run/data/$d"
  done
  for f in "$PWD"/data/*; do
    case "$(basename "$f")" in
      drivers|dump|tracks|cars) ;;
      *) ln -sfn "$f" "run/data/$(basename "$f")" ;;
    esac
  done
  for d in tracks cars; do
    for f in "$PWD/data/$d"/*; do
      [ -d "$f" ] || continue
      [ -e "run/data/$d/$(basename "$f")" ] || cp -r "$f" "run/data/$d/"
    done
  done
}
if [ "$app" = race ]; then
  shift
  bin="$PWD/build/tools/racehost/racehost"
  [ -x "$bin" ] || { echo "run: the race host is not part of this build yet." >&2; exit 1; }
  if [ -n "${DISPLAY:-}" ]; then
    window_folder
    cd run
    exec "$bin" race "$@"
  fi
  out="$PWD/out/race-$(date +%Y%m%d-%H%M%S)"
  mkdir -p "$out/data/dump"
  for f in "$PWD"/data/*; do
    case "$(basename "$f")" in
      tracks|dump|drivers) ;;
      *) ln -sfn "$f" "$out/data/$(basename "$f")" ;;
    esac
  done
  cp -r "$PWD/data/tracks" "$out/data/tracks"
  echo "run: no display; running a race on a virtual display in $out"
  cd "$out"
  code=0
  ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
    xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX -noreset" \
    "$bin" race --headless --out "$out" "$@" >"$out/racehost-output.txt" 2>&1 || code=$?
  python3 "$OLDPWD/tools/racehost/tga2png.py" "$out"/*.tga 2>/dev/null || true
  # The race host's own lines: the race, its progress and the files.
  awk '/^racehost: .*files are in/ {f = 1; print; next} f && /^  / {print; next} {f = 0} /^racehost: / {print}' \
    "$out/racehost-output.txt"
  if [ "$code" -ne 0 ]; then
    echo "run: the race host ended with $code; its output is in $out/racehost-output.txt" >&2
  else
    echo "run: the pictures are also there as PNG; the race host's output is in racehost-output.txt"
  fi
  exit "$code"
fi
bin="$PWD/build/apps/$app/$app"
if [ ! -x "$bin" ]; then
  echo "run: $app is not part of this build yet." >&2
  exit 1
fi
ini="$PWD/apps/$app/$app.ini"

if [ -z "${DISPLAY:-}" ]; then
  out="$PWD/out/$app-$(date +%Y%m%d-%H%M%S)"
  mkdir -p "$out"
  cp "$ini" "$out/$app.ini"
  if [ "$app" = kerbwright ]; then
    # The editor may save the track: it gets its own copy of the sample
    # track; the rest of data/ is linked.
    mkdir -p "$out/data/tracks"
    for f in "$PWD"/data/*; do
      [ "$(basename "$f")" = tracks ] || ln -sfn "$f" "$out/data/$(basename "$f")"
    done
    cp -r "$PWD/data/tracks/ringwood" "$out/data/tracks/ringwood"
    echo "run: no display; running the editor on a virtual display in $out"
  else
    ln -sfn "$PWD/data" "$out/data"
    echo "run: no display; running the viewer on a virtual display in $out"
  fi
  exec xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX -noreset" "$PWD/apps/$app/headless.sh" "$bin" "$out"
fi

# The sample installation: the program runs in a working folder that holds
# its ini files and data/.
window_folder
if [ -f "$ini" ] && [ ! -e "run/$app.ini" ]; then cp "$ini" "run/$app.ini"; fi
cd run
exec "$bin"
