#!/usr/bin/env bash
# Long run of the headless renderer (not part of the test command):
# FRAMES frames (default 20000) of the default scene's running morph, the
# morph started again and the atlas moved to the next size (256, 512, 1024)
# every CYCLE frames (default 250), a GL error check after every frame;
# frames of 320 by 320 pixels.
# Prints the resident memory at the first and the last frame and fails on
# any GL error, or when memory after the first quarter of the run (the
# allocators' warm-up: the heap settles over the first rounds of sizes)
# rises more than MAX_GROWTH_KB (default 8192) above its peak during that
# quarter.
#   scripts/long_run.sh [FRAMES [CYCLE]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-20000}
cycle=${2:-250}
max_growth_kb=${MAX_GROWTH_KB:-8192}
bash "$root/scripts/build.sh" --target prelune-render prelune-scene >/dev/null

work=$(mktemp -d /tmp/prelune-long-run.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$root/build/prelune-scene" generate "$work/data" >/dev/null

echo "long run: $frames frames, morph restarted and atlas size changed every $cycle frames"
start=$(date +%s)
status=0
mkdir -p "$root/out"
log="$root/out/long_run.txt"
"$root/build/prelune-render" --data "$work/data" --frames "$frames" --cycle "$cycle" \
  --width 320 --height 320 \
  >"$log" 2>"$work/err.txt" || status=$?
seconds=$(( $(date +%s) - start ))

if [ "$status" -ne 0 ] || [ -s "$work/err.txt" ]; then
  cat "$work/err.txt" >&2
  echo "long run: FAILED (exit code $status, $(wc -l <"$work/err.txt") lines on standard error)" >&2
  exit 1
fi
resident() { sed -n 's/.*resident \([0-9]*\) kB$/\1/p'; }
lines=$(wc -l <"$log")
warm=$(( (lines + 3) / 4 ))
warm_peak=$(head -n "$warm" "$log" | resident | sort -n | tail -n 1)
late_peak=$(tail -n +"$(( warm + 1 ))" "$log" | resident | sort -n | tail -n 1)
echo "  first: $(head -n 1 "$log")"
echo "  last:  $(tail -n 1 "$log")"
echo "  peak in the first quarter $warm_peak kB, afterwards $late_peak kB"
growth=$(( late_peak - warm_peak ))
echo "  every cycle's line: $log"
echo "long run: $frames frames in $seconds s, no GL error, memory after the first quarter rose by $growth kB"
if [ "$growth" -gt "$max_growth_kb" ]; then
  echo "long run: FAILED: resident memory rose by more than $max_growth_kb kB" >&2
  exit 1
fi
