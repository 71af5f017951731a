#!/usr/bin/env bash
# Builds what is needed and runs the game (the development program) on the
# sample world:
#   ./run.sh              launcher, game window and the frame loop until the window
#                         is closed or Ctrl-C is pressed
#   ./run.sh -benchmark   runs the benchmark unattended, writes the results file,
#                         prints where, and exits
#   ./run.sh b -ARCHIVE   any other argument goes to the game: a unit to start in,
#                         options, "-ARCHIVE" for the world's archive form
# The content build writes the world into build/release/gamedata, which
# becomes the game's root folder.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh" release MIPO_win32_release kivContent
export KIV_GAMEROOT="$root/build/release/gamedata"
exec "$root/build/release/code/game/MIPO_win32_release" "$@"
