#!/usr/bin/env bash
# Builds Prelune and runs the viewer.
#
#   scripts/run.sh                      the default scene (made when missing)
#   scripts/run.sh A B [--landmarks FILE] [other import options]
#                                       imports meshes A and B into
#                                       out/NAMEA-NAMEB and morphs them
#
# Where no display exists, the morph is rendered headlessly to a contact
# sheet instead of opening the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" --target prelune prelune-scene prelune-render

if [ $# -ge 2 ] && [[ "$1" != -* ]] && [[ "$2" != -* ]]; then
  mesh_a=$1
  mesh_b=$2
  shift 2
  name_a=$(basename "${mesh_a%.*}")
  name_b=$(basename "${mesh_b%.*}")
  data="$root/out/$name_a-$name_b"
  sheet="$root/out/$name_a-$name_b.png"
  echo "run: importing $mesh_a and $mesh_b into $data"
  "$root/build/prelune-scene" import "$mesh_a" "$mesh_b" "$data" --force "$@"
  viewer_arguments=()
else
  data="$root/data"
  sheet="$root/out/morph.png"
  files=(veti.prl venus256.tga tiger256.tga venus512.tga tiger512.tga venus1024.tga tiger1024.tga)
  for f in "${files[@]}"; do
    if [ ! -f "$data/$f" ]; then
      echo "run: making the default scene and normal maps in $data"
      "$root/build/prelune-scene" generate "$data"
      break
    fi
  done
  viewer_arguments=("$@")
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd "$data"
  exec "$root/build/prelune" "${viewer_arguments[@]}"
fi

mkdir -p "$root/out"
echo "run: no display; rendering the morph headlessly instead of opening the window"
"$root/build/prelune-render" --data "$data" \
  --t 0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1 --sheet "$sheet" --width 320 --height 320
echo "run: contact sheet of the morph written to $sheet"
