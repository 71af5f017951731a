#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, only when something is missing.
set -euo pipefail

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

pkgs=(g++-multilib cmake ninja-build ccache
      zlib1g-dev:i386 libqhull-dev:i386 libjpeg62-turbo-dev:i386 libsdl2-dev:i386
      libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
      liblua5.4-dev:i386 libsdl2-ttf-dev:i386 fonts-dejavu-core xvfb)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  missing=("${pkgs[@]}")
else
  for p in "${pkgs[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
