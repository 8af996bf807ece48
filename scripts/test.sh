#!/usr/bin/env bash
# Builds Prelune and runs every test. GL tests make their own offscreen
# contexts; viewer tests start their own Xvfb servers.
#
# Then the same tests again from the sanitized tree build-asan/ (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, leaks checked at every
# exit with the GL and X libraries' own leaks suppressed by
# scripts/lsan.supp), and each fuzz target for FUZZ_SECONDS (default 30).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${FUZZ_SECONDS:-30}
start=$(date +%s)

bash "$root/scripts/build.sh"
(cd "$root/build" && ctest --output-on-failure -j 2 --timeout 600)

echo "test: building the sanitized tree build-asan/"
bash "$root/scripts/build_sanitized.sh"
(
  source "$root/scripts/sanitizer_env.sh"
  cd "$root/build-asan"
  ctest --output-on-failure -j 2 --timeout 900
)
for target in tga scene obj off ply stl landmark; do
  bash "$root/scripts/fuzz.sh" "$target" "$fuzz_seconds"
done
echo "test: all passed in $(( $(date +%s) - start )) s"
