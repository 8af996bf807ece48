#!/usr/bin/env bash
# Runs one fuzz target for a given time: scripts/fuzz.sh TARGET SECONDS,
# TARGET "tga" (the TGA reader), "scene" (the scene reader and checker) or
# "obj", "off", "ply", "stl" (the mesh readers of each format family) or
# "landmark" (the landmark text and picked-points readers).
# Builds the sanitized tree build-asan/ when needed. Inputs that find new
# paths are kept in build-asan/fuzz/corpus/TARGET and seed the next run;
# an input that crashes is written to build-asan/fuzz/crashes/ and the
# script exits non-zero. Prints the number of executions at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh tga|scene|obj|off|ply|stl|landmark SECONDS" >&2
  exit 2
fi
target=${1%_fuzz}
seconds=$2
case "$target" in
  tga)
    seeds=("$root/fuzz/image/seeds")
    # The shared TGA test files seed it too; they are copied, not kept here.
    shared="$root/../shared/testdata/tga"
    max_len=16384
    ;;
  scene)
    seeds=("$root/fuzz/scene/seeds")
    shared=""
    max_len=16384
    ;;
  obj|off|ply|stl)
    seeds=("$root/fuzz/mesh/seeds/$target")
    shared=""
    max_len=16384
    ;;
  landmark)
    seeds=("$root/fuzz/import/seeds")
    shared=""
    max_len=8192
    ;;
  *)
    echo "fuzz: unknown target \"$1\" (tga, scene, obj, off, ply, stl or landmark)" >&2
    exit 2
    ;;
esac

bash "$root/scripts/build_sanitized.sh" --target "${target}_fuzz" >/dev/null
source "$root/scripts/sanitizer_env.sh"

work="$root/build-asan/fuzz"
corpus="$work/corpus/$target"
crashes="$work/crashes"
mkdir -p "$corpus" "$crashes"
if [ -n "$shared" ] && [ -d "$shared" ]; then
  mkdir -p "$work/shared-seeds/$target"
  cp -u "$shared"/*.tga "$work/shared-seeds/$target/"
  seeds+=("$work/shared-seeds/$target")
fi

log="$work/$target.log"
status=0
"$root/build-asan/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$crashes/$target-" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "fuzz: $target: FAILED after ${runs:-?} executions; input in $crashes, log in $log" >&2
  exit 1
fi
echo "fuzz: $target: ${runs:-?} executions in $seconds s, no failure (corpus $(ls "$corpus" | wc -l) inputs)"
