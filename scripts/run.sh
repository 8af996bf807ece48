#!/usr/bin/env bash
# Builds Prelune, makes the default scene and normal maps when they are
# missing, and runs the viewer on them. Where no display exists, renders
# the morph of the default scene headlessly to a contact sheet instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" --target prelune prelune-scene prelune-render

data="$root/data"
files=(veti.prl venus256.tga tiger256.tga venus512.tga tiger512.tga venus1024.tga tiger1024.tga)
for f in "${files[@]}"; do
  if [ ! -f "$data/$f" ]; then
    echo "run: making the default scene and normal maps in $data"
    "$root/build/prelune-scene" generate "$data"
    break
  fi
done

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd "$data"
  exec "$root/build/prelune" "$@"
fi

mkdir -p "$root/out"
sheet="$root/out/morph.png"
echo "run: no display; rendering the morph headlessly instead of opening the window"
"$root/build/prelune-render" --data "$data" \
  --t 0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1 --sheet "$sheet" --width 320 --height 320
echo "run: contact sheet of the morph written to $sheet"
