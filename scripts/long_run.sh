#!/usr/bin/env bash
# Long run of the headless renderer (not part of the test command):
# FRAMES frames (default 20000) of the default scene's running morph, the
# morph started again and the atlas moved to the next size (256, 512, 1024)
# every CYCLE frames (default 250), a GL error check after every frame;
# frames of 320 by 320 pixels.
# Prints the resident memory at the first frame, after the first round of
# all three sizes and at the end, and fails on any GL error or on growth of
# more than MAX_GROWTH_KB (default 8192) after the first round.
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
"$root/build/prelune-render" --data "$work/data" --frames "$frames" --cycle "$cycle" \
  --width 320 --height 320 \
  >"$work/out.txt" 2>"$work/err.txt" || status=$?
seconds=$(( $(date +%s) - start ))

if [ "$status" -ne 0 ] || [ -s "$work/err.txt" ]; then
  cat "$work/err.txt" >&2
  echo "long run: FAILED (exit code $status, $(wc -l <"$work/err.txt") lines on standard error)" >&2
  exit 1
fi
resident() { sed -n 's/.*resident \([0-9]*\) kB$/\1/p'; }
first=$(head -n 1 "$work/out.txt")
round=$(sed -n 4p "$work/out.txt")   # first frame after 256, 512 and 1024 were each loaded
last=$(tail -n 1 "$work/out.txt")
echo "  first:       $first"
echo "  first round: $round"
echo "  last:        $last"
growth=$(( $(echo "$last" | resident) - $(echo "$round" | resident) ))
echo "long run: $frames frames in $seconds s, no GL error, resident memory after the first round grew by $growth kB"
if [ "$growth" -gt "$max_growth_kb" ]; then
  echo "long run: FAILED: resident memory grew by more than $max_growth_kb kB" >&2
  exit 1
fi
