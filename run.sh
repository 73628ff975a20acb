#!/usr/bin/env bash
# Sets up and builds (./setup.sh), then starts a program in the sample
# installation (data/ and the programs' ini files live in the working folder).
#
#   ./run.sh gripscope     the tyre viewer
#   ./run.sh kerbwright    the track editor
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
# The sample installation: the program runs in a working folder that holds
# its ini files and data/.
mkdir -p run
ln -sfn "$PWD/data" run/data
cd run
exec "$bin"
