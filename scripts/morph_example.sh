#!/usr/bin/env bash
# Morphs the Stanford bunny into the star of the default scene and draws a
# contact sheet of the morph: the example of the README.
#
#   bash scripts/morph_example.sh [OUT_DIR [SHEET.png]]
#
# The bunny (npm package bunny 1.0.1) is fetched into .cache/models/ by
# scripts/fetch_models.sh; the star is the default scene's shape 1, taken
# out as a mesh with prelune-render --obj. OUT_DIR (default
# .cache/bunny-star) receives the scene folder; the sheet goes to
# SHEET.png (default docs/morph-bunny-star.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/.cache/bunny-star}
sheet=${2:-$root/docs/morph-bunny-star.png}
build="$root/build"
for tool in prelune-scene prelune-render; do
  if [ ! -x "$build/$tool" ]; then bash "$root/scripts/build.sh"; break; fi
done

bash "$root/scripts/fetch_models.sh"
bunny="$root/.cache/models/bunny.obj"
if [ ! -s "$bunny" ]; then
  echo "morph_example: the bunny is missing ($bunny)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/prelune-scene" generate "$work/default" >/dev/null
"$build/prelune-render" --data "$work/default" --t 1 --obj "$work/star.obj"
# The turn keeps the star's lobes off the view axis, in front of the near plane.
"$build/prelune-scene" import "$bunny" "$work/star.obj" "$out" --rotate-b 0,45,0 --force
"$build/prelune-render" --data "$out" --t 0,0.25,0.5,0.75,1 --level 5 --size 1024 \
  --width 320 --height 320 --sheet "$sheet"
echo "morph_example: scene in $out, contact sheet in $sheet"
