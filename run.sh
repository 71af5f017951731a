#!/usr/bin/env bash
# Builds what is needed and runs the game's main job (the development program).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/setup.sh"
"$root/tools/build.sh" release MIPO_win32_release
exec "$root/build/release/code/game/MIPO_win32_release" "$@"
