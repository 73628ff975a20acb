#!/usr/bin/env bash
# Installs the Debian packages the tool set needs (only those missing),
# then configures and builds into build/. Safe to run again: with everything
# present it only runs an incremental build.
#
#   ./setup.sh                  install what is missing, configure, build
#   ./setup.sh --bench-peers    also install the libraries the benchmarks
#                               measure against (bench/), and configure again
#                               so the comparisons are compiled in
#   ./setup.sh --werror         build with warnings as errors (the test
#                               command's build; a user's own first build
#                               keeps warnings as warnings)
#   SETUP_NO_BUILD=1 ./setup.sh    install only
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang clang-format lld libclang-rt-14-dev
  libsdl2-dev libgl-dev libglu1-mesa-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libopenal-dev libsndfile1-dev
  libavformat-dev libavcodec-dev libswscale-dev
  libbullet-dev libcurl4-openssl-dev libjpeg62-turbo-dev libenet-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-xkb-utils libgl1-mesa-dri iproute2
  # The X fonts a user's display has: with them SDL's message box opens on a
  # virtual display as on a desk, so a test sees a dialog that would wait.
  xfonts-base
)
# Peers of the benchmarks: never linked into a library, program or test.
PEER_PACKAGES=(
  libinih-dev libstb-dev zlib1g-dev liblz4-dev
  libsoil-dev libdevil-dev libassimp-dev libgsl-dev libmeshoptimizer-dev libopenscenegraph-dev
  libliquid-dev liblua5.4-dev libnova-dev
)

peers=""
werror=""
for arg in "$@"; do
  case "$arg" in
    --bench-peers) peers=1 ;;
    --werror) werror=1 ;;
    *) echo "usage: $0 [--bench-peers] [--werror]" >&2; exit 2 ;;
  esac
done
wanted=("${PACKAGES[@]}")
[ -n "$peers" ] && wanted+=("${PEER_PACKAGES[@]}")

# One query for all packages (one dpkg-query per package costs seconds on
# every start of run.sh and test.sh).
declare -A have=()
while read -r name status; do
  [ "${status:1:1}" = "i" ] && have["$name"]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
  [ -n "${have[$p]:-}" ] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then SUDO="sudo"; else
      echo "setup: these packages are missing and I am not root (no sudo): ${missing[*]}" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ -n "${SETUP_NO_BUILD:-}" ] && exit 0

jobs=$(nproc 2>/dev/null || echo 2)
# A new build keeps warnings as warnings unless --werror asks otherwise; an
# existing one keeps its choice, so switching between ./run.sh and ./test.sh
# does not compile everything again. --werror turns it on where it is off.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_WERROR="$([ -n "$werror" ] && echo ON || echo OFF)"
elif [ -n "$werror" ] && ! grep -q '^VT_WERROR:BOOL=ON$' build/CMakeCache.txt; then
  cmake -S . -B build -DVT_WERROR=ON
elif [ -n "$peers" ]; then
  cmake -S . -B build
fi
cmake --build build -j "$jobs"
