#!/usr/bin/env bash
# Seeds of fuzz/vcommandfile.cpp: command files with CR LF lines, comments,
# nested and refused runs, the session words and an over-long line.
set -euo pipefail
cd "$(dirname "$0")/vcommandfile"
printf 'echo a\r\n; comment\r\n* star\r\n\r\npause\r\nrun f\r\nrun g\r\nrun ../x\r\nrun x.vcx\r\nvolume 100abc' > crlf_comments_runs
printf 'reset\nreload scripts\nstart slaves\nstop slaves\nwait 1\nnonsense\n' > session_words
{ printf 'echo '; head -c 1100 /dev/zero | tr '\0' 'x'; printf 'run f\necho next\n'; } > long_line
