# Sourced by the example scripts: builds prelune-scene and prelune-render
# when they are missing and fetches the bunny. Sets `root` (the project),
# `build` (the build folder) and `bunny` (the bunny's OBJ); ends the script
# with a line on standard error when the bunny cannot be had. Expects
# `example` to name the calling script for that line.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
for tool in prelune-scene prelune-render; do
  if [ ! -x "$build/$tool" ]; then bash "$root/scripts/build.sh"; break; fi
done
bash "$root/scripts/fetch_models.sh"
bunny="$root/.cache/models/bunny.obj"
if [ ! -s "$bunny" ]; then
  echo "$example: the bunny is missing ($bunny)" >&2
  exit 1
fi
