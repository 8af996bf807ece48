#!/usr/bin/env bash
# Fetches the npm packages the tests use into .cache/npm (ignored by git):
# the Khronos glTF validator, which checks the glTF exports, and three.js,
# which draws an export in headless Chromium. Versions are pinned; a
# package already there at its version is kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache/npm"
packages=(gltf-validator@2.0.0-dev.3.10 three@0.170.0)

missing=()
for package in "${packages[@]}"; do
  name=${package%@*}
  version=${package##*@}
  manifest="$cache/node_modules/$name/package.json"
  if ! grep -q "\"version\": *\"$version\"" "$manifest" 2>/dev/null; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: fetching ${missing[*]} into $cache"
  mkdir -p "$cache"
  if ! npm install --prefix "$cache" --no-audit --no-fund --loglevel=error "${missing[@]}" >/dev/null; then
    echo "setup: npm could not fetch ${missing[*]}; the glTF validation tests will fail" >&2
  fi
fi
