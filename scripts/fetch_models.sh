#!/usr/bin/env bash
# Fetches the public-domain Stanford bunny (npm package bunny 1.0.1) into
# .cache/models/ and writes it there as bunny.obj for the mesh tests and
# benchmarks. Does nothing when the OBJ is already there; a failed fetch
# leaves nothing behind and is reported, not fatal (the tests that need
# the bunny say it is missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache/models"
obj="$cache/bunny.obj"
if [ -s "$obj" ]; then exit 0; fi
mkdir -p "$cache"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && npm install --silent --no-audit --no-fund --no-save bunny@1.0.1 >/dev/null 2>&1); then
  echo "fetch_models: could not fetch the npm package bunny@1.0.1; the bunny tests will report it missing" >&2
  exit 0
fi
# The package exports { positions: [[x, y, z], ...], cells: [[a, b, c], ...] }.
node -e '
  const bunny = require(process.argv[1]);
  const lines = ["# Stanford bunny, from the npm package bunny 1.0.1"];
  for (const p of bunny.positions) lines.push("v " + p.join(" "));
  for (const c of bunny.cells) lines.push("f " + c.map((i) => i + 1).join(" "));
  process.stdout.write(lines.join("\n") + "\n");
' "$work/node_modules/bunny" > "$obj.part"
mv "$obj.part" "$obj"
echo "fetch_models: wrote $obj"
