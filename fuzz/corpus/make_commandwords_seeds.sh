#!/usr/bin/env bash
# Seeds of fuzz_commandwords: one console line per file, its first byte the
# source (0 console, 1 command file, 2 trigger line, 3 script, 4 network,
# 5 engine). Rebuilds fuzz/corpus/commandwords/ from the lines below.
set -euo pipefail
out="$(dirname "$0")/commandwords"
mkdir -p "$out"
n=0
seed() {
  printf "\\x$(printf %02x "$1")%s" "$2" > "$out/$(printf %03d $n)"
  n=$((n + 1))
}
# Cars and drivers.
seed 0 "abs on"; seed 4 "tc off"; seed 3 "automatic"; seed 0 "ai on"; seed 1 "ai learn on"
seed 0 "ai smooth 5"; seed 0 "ai performance 0.9"; seed 0 "arbrate 9 15000"; seed 0 "camber 12 1"
seed 1 "camber 123 9"; seed 0 "toe 1"; seed 0 "difflockcoeff 1 40"; seed 0 "diffpowerratio 0 0.5"
seed 0 "gearratio 6 0.9"; seed 0 "wingangle 1 3"; seed 0 "suspstifffactor 0 1.2"; seed 0 "suspheight 3 0.25"
seed 0 "brakebalance 0.6"; seed 0 "brakebalance 1.5"; seed 0 "cg x 0.5"; seed 4 "grip 2"
seed 0 "scale car 2"; seed 0 "etorvix spare 5 1.5"; seed 2 "lights on"; seed 0 "start engine"
seed 3 "car hide"; seed 0 "reload car ../x"; seed 4 "reload car"; seed 0 "reset car 250"
seed 3 "penalty 5"; seed 2 "flag !disqualify"; seed 0 "flag yellow"; seed 0 "etorvix aux0 7"
# Environment, rendering and views.
seed 3 "rain 1.5"; seed 4 "snow 0"; seed 2 "thunder 0.5"; seed 0 "cloudspeed x 4"; seed 1 "sunny 0.7"
seed 0 "exposure 2"; seed 2 "fog density 0.01"; seed 4 "visibility 850"; seed 0 "sundirx 1"
seed 0 "sun azimuth 30"; seed 2 "sun ambient 0.25"; seed 2 "time 1330"; seed 0 "time 2360"; seed 0 "time 1"
seed 3 "fast_time 60"; seed 0 "flare 0"; seed 4 "render off"; seed 3 "wireframe on"; seed 0 "wireframephys on"
seed 0 "motionblur method 1"; seed 0 "distort edit"; seed 0 "distort save"; seed 0 "mask edit"
seed 0 "edgetest off"; seed 3 "hide names"; seed 4 "show aero"; seed 3 "show car"; seed 0 "show motion_state"
seed 4 "fullscreen"; seed 0 "clear"; seed 0 "envmap render"; seed 5 "hide everything"
