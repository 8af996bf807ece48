#!/usr/bin/env bash
# Builds Prelune and runs every test. GL tests make their own offscreen
# contexts; viewer tests start their own Xvfb servers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j 2 --timeout 600
