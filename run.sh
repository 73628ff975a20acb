#!/usr/bin/env bash
# Sets up and builds (./setup.sh), then starts a program in the sample
# installation (data/ and the programs' ini files live in the working folder).
#
#   ./run.sh gripscope     the tyre viewer
#   ./run.sh kerbwright    the track editor
#
# With a display the program opens in run/ (data/ linked in, its ini file
# copied there the first time; yours is never replaced). Without one, the
# tyre viewer runs on a virtual display in a new folder under out/, is
# driven there like a user would (it exports the sample car's curves as an
# ASCII table, writes its analysis report and takes its own screenshot) and
# the script says where the files are; the track editor runs there on the
# sample track (data/tracks/ringwood), flies a little, takes its own
# screenshot and ends.
set -euo pipefail
cd "$(dirname "$0")"
app="${1:-gripscope}"
case "$app" in
  gripscope|kerbwright) ;;
  *) echo "usage: $0 gripscope|kerbwright" >&2; exit 2 ;;
esac
./setup.sh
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
mkdir -p run
ln -sfn "$PWD/data" run/data
if [ -f "$ini" ] && [ ! -e "run/$app.ini" ]; then cp "$ini" "run/$app.ini"; fi
cd run
exec "$bin"
