#!/usr/bin/env bash
# The Z-up example of the README: the Stanford bunny written Z-up, as many
# scanners and CAD programs write their files, morphed into the body of the
# default scene, which is Y-up like the viewer. Draws two contact sheets of
# t = 0, 0.5 and 1: the import without --up, where the bunny is seen from
# above, and with --up z,y, which stands it up.
#
#   bash scripts/z_up_example.sh [OUT_DIR [PLAIN.png [UP.png]]]
#
# OUT_DIR (default .cache/z-up) receives bunny-z-up.obj, body.obj and the
# two scene folders; the sheets go to PLAIN.png and UP.png (default
# docs/z-up-plain.png and docs/z-up-standing.png).
set -euo pipefail
example=z_up_example
source "$(dirname "$0")/example_setup.sh"
out=${1:-$root/.cache/z-up}
plain_sheet=${2:-$root/docs/z-up-plain.png}
up_sheet=${3:-$root/docs/z-up-standing.png}
mkdir -p "$out"

# The bunny's file is Y-up. A quarter turn about x, (x, y, z) -> (x, -z, y),
# makes +z its up axis and leaves its front facing -y, as a Z-up file has it.
awk '$1 == "v" { print "v", $2, -$4, $3; next } { print }' "$bunny" >"$out/bunny-z-up.obj"
"$build/prelune-scene" generate "$out/default" >/dev/null
"$build/prelune-render" --data "$out/default" --t 0 --obj "$out/body.obj"

sheet_options=(--t 0,0.5,1 --level 5 --size 1024 --width 240 --height 240)
"$build/prelune-scene" import "$out/bunny-z-up.obj" "$out/body.obj" "$out/plain" --force >/dev/null
"$build/prelune-render" --data "$out/plain" "${sheet_options[@]}" --sheet "$plain_sheet"
"$build/prelune-scene" import "$out/bunny-z-up.obj" "$out/body.obj" "$out/standing" \
  --up z,y --force >/dev/null
"$build/prelune-render" --data "$out/standing" "${sheet_options[@]}" --sheet "$up_sheet"
echo "z_up_example: scenes in $out, contact sheets in $plain_sheet and $up_sheet"
