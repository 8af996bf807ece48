#!/usr/bin/env bash
# Morphs the Stanford bunny into the star of the default scene and draws a
# contact sheet and an animated GIF of the morph: the example of the README.
#
#   bash scripts/morph_example.sh [OUT_DIR [SHEET.png [CLIP.gif]]]
#
# The bunny (npm package bunny 1.0.1) is fetched into .cache/models/ by
# scripts/fetch_models.sh; the star is the default scene's shape 1, taken
# out as a mesh with prelune-render --obj. OUT_DIR (default
# .cache/bunny-star) receives the scene folder; the sheet goes to
# SHEET.png (default docs/morph-bunny-star.png), the GIF to CLIP.gif
# (default docs/morph-bunny-star.gif): 13 frames from t = 0 to 1 and back,
# 12 a second, small enough for the README (about 250 KB).
set -euo pipefail
example=morph_example
source "$(dirname "$0")/example_setup.sh"
out=${1:-$root/.cache/bunny-star}
sheet=${2:-$root/docs/morph-bunny-star.png}
clip=${3:-$root/docs/morph-bunny-star.gif}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/prelune-scene" generate "$work/default" >/dev/null
"$build/prelune-render" --data "$work/default" --t 1 --obj "$work/star.obj"
# The turn keeps the star's lobes off the view axis, in front of the near plane.
"$build/prelune-scene" import "$bunny" "$work/star.obj" "$out" --rotate-b 0,45,0 --force
"$build/prelune-render" --data "$out" --t 0,0.25,0.5,0.75,1 --level 5 --size 1024 \
  --width 320 --height 320 --sheet "$sheet"
clip_times=0,0.0833,0.1667,0.25,0.3333,0.4167,0.5,0.5833,0.6667,0.75,0.8333,0.9167,1
"$build/prelune-render" --data "$out" --t "$clip_times" --loop --level 5 --size 1024 \
  --width 180 --height 180 --fps 12 --video "$clip"
echo "morph_example: scene in $out, contact sheet in $sheet, clip in $clip"
