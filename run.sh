#!/usr/bin/env bash
# Builds what is needed and runs the game (the development program) on the
# sample world:
#   ./run.sh              launcher, game window, the start movie "intro", then
#                         the game in the world's start unit "unit_a" until the
#                         window is closed or Ctrl-C
#   ./run.sh <unit> ...   the same in another unit of the world ("unit_b")
#   ./run.sh -benchmark   plays the benchmark unit unattended, writes the results
#                         file, prints where, and exits
#   ./run.sh -ARCHIVE     the world's archive form instead of its loose files;
#                         every other argument goes to the game as well (options)
# The content build writes the world into build/release/gamedata, which
# becomes the game's root folder.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh" release MIPO_win32_release kivContent
export KIV_GAMEROOT="$root/build/release/gamedata"
# Without a unit on the command line the game starts in the world's start
# unit; it plays the world's start movie first (not for the benchmark; a
# "-Movie=<name>" of the caller's own comes later and wins).
unit=unit_a
movie=-Movie=intro
for arg in "$@"; do
  case "$arg" in -benchmark) unit= movie= ;; -*) ;; *) unit= ;; esac
done
exec "$root/build/release/code/game/MIPO_win32_release" $movie $unit "$@"
