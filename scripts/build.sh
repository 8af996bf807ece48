#!/usr/bin/env bash
# Configures and builds everything into build/. The setup (apt-get, npm,
# the bunny) runs first only when something it provides may be missing: on
# a fresh clone, when a setup script has changed since its last complete
# run (a package added to its list), or when a fetched file is gone. The
# check costs one checksum of the setup scripts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stamp="$root/.cache/setup.stamp"
setup_sum() {
  cat "$root/scripts/setup.sh" "$root/scripts/fetch_npm.sh" "$root/scripts/fetch_models.sh" |
    sha256sum | cut -d' ' -f1
}
if [ "$(cat "$stamp" 2>/dev/null)" != "$(setup_sum)" ] ||
   [ ! -s "$root/.cache/models/bunny.obj" ] || [ ! -d "$root/.cache/npm/node_modules" ]; then
  bash "$root/scripts/setup.sh"
  mkdir -p "$root/.cache"
  setup_sum >"$stamp"
fi
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" "$@"
