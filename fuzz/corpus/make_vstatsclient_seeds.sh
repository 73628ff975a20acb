#!/usr/bin/env bash
# Seeds of fuzz/vstatsclient.cpp: byte 0 selects HTTP ('0') or text ('1'),
# the rest is the reply.
set -euo pipefail
cd "$(dirname "$0")/vstatsclient"
printf '0<customer><firstname>A_B</firstname><lastname>C</lastname></customer>' > xml_customer
printf '0<lastrace><car>gt</car><track>r</track><distance>5</distance><laps>2</laps></lastrace>' > xml_lastrace
printf '0<bestlaps><bestlap0><cid>1</cid><customer><firstname>F</firstname></customer><laptime>6</laptime><racedatetime>20260101 10:00:00</racedatetime></bestlap0></bestlaps>' > xml_bestlaps
printf '2<cids><cid>1 2</cid></cids>' > xml_comp
printf '1gt ringwood 5200 90000 3 20 61000 4 2 1' > text_lastrace
printf '1FAIL' > text_fail
printf '13 4 Winter Summer' > text_pairs
printf '12000000000 2000000000 2000000000 2000000000 2000000000 2000000000' > text_totals
