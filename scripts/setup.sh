#!/usr/bin/env bash
# Installs what building, running and testing Prelune needs on Debian 12.
# Only packages that are missing are installed; a machine that has them all
# is left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  freeglut3-dev libglu1-mesa-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libpng-dev libtinygltf-dev libassimp-dev libeigen3-dev libtinyxml2-dev
  ffmpeg
  clang clang-14 libclang-rt-14-dev llvm-14
  xvfb xauth xdotool x11-apps x11-utils imagemagick
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node runs the glTF validator of the tests. A machine may already have node
# and npm from elsewhere; only where either is missing do Debian's come in.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

bash "$(dirname "$0")/fetch_npm.sh"
# Models the mesh tests read that the project does not keep.
bash "$(dirname "$0")/fetch_models.sh"
