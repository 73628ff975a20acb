#!/bin/sh
# Seeds of the lap records fuzz target: bestlaps.ini files (a full sorted
# table, an unsorted and damaged one, an empty one, a driver profile's block).
set -e
out="$(dirname "$0")/vlaprecords"
mkdir -p "$out"
{
  printf 'results\n{\n'
  for n in 0 1 2 3 4 5 6 7 8 9; do
    printf '  best%d\n  {\n    laptime=%d\n    date=1700000000\n    car=Sample car\n    car_id=sample\n    flags=0\n  }\n' \
      "$n" $((60000 + n * 731))
  done
  printf '}\n'
} > "$out/full.ini"
printf 'results\n{\n  best0\n  {\n    laptime=90000\n    car=slow\n    flags=3\n  }\n  best1\n  {\n    laptime=-4\n  }\n  best3\n  {\n    laptime=60000\n    date=12\n  }\n  best12\n  {\n    laptime=1\n  }\n}\n' > "$out/damaged.ini"
printf '; no laps yet\n' > "$out/empty.ini"
printf 'results.best0.laptime=71234\nresults.best0.car=Sample\nresults.best9.laptime=2147483647\nresults.best5.laptime=x\n' > "$out/flat.ini"
