#!/usr/bin/env bash
# Builds what is needed and runs the game (the development program):
#   ./run.sh              launcher, game window and the frame loop until the window
#                         is closed or Ctrl-C is pressed
#   ./run.sh -benchmark   runs the benchmark unattended, writes the results file,
#                         prints where, and exits
# The shell's data (localisation table, launcher picture) is written into
# build/release/gamedata, which becomes the game's root folder.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh" release MIPO_win32_release kivShellContent
data="$root/build/release/gamedata"
"$root/build/release/tools/contentwriter/kivShellContent" "$data"
export KIV_GAMEROOT="$data"
exec "$root/build/release/code/game/MIPO_win32_release" "$@"
