#!/usr/bin/env bash
# Seeds of fuzz/vmanager_state.cpp: a clock record, a short file and a
# negative time followed by bytes of a scene part.
set -euo pipefail
cd "$(dirname "$0")/vmanager_state"
printf '\x40\xe2\x01\x00\x08\xe2\x01\x00' > clock
printf '\x01\x02\x03' > short
printf '\xff\xff\xff\xff\x00\x00\x00\x00scene' > negative_with_scene
