#!/usr/bin/env bash
# Builds what is needed and runs the game (the development program):
#   ./run.sh              launcher, game window, then the game on its test unit
#                         until the window is closed or Ctrl-C is pressed
#   ./run.sh <unit> ...   the same on another unit of the game's data
#   ./run.sh -benchmark   runs the benchmark unattended, writes the results file,
#                         prints where, and exits
# The shell's data (localisation table, launcher picture) and a small test level
# (the unit "testunit" with its object list and unit list) are written into
# build/release/gamedata, which becomes the game's root folder.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh" release MIPO_win32_release kivShellContent kivGameContent
data="$root/build/release/gamedata"
"$root/build/release/tools/contentwriter/kivShellContent" "$data"
"$root/build/release/tools/contentwriter/kivGameContent" "$data" testunit
export KIV_GAMEROOT="$data"
# Without a unit on the command line the game starts on the test unit.
unit=testunit
for arg in "$@"; do
  case "$arg" in -*) ;; *) unit= ;; esac
done
exec "$root/build/release/code/game/MIPO_win32_release" $unit "$@"
