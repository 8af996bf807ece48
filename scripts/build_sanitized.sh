#!/usr/bin/env bash
# Configures and builds the sanitized tree build-asan/: everything built by
# clang with AddressSanitizer and UndefinedBehaviorSanitizer, plus the
# libFuzzer targets; no benchmarks. Arguments go to the build (e.g.
# --target tga_fuzz).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$root/build-asan" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRELUNE_FUZZ=ON -DPRELUNE_BENCHMARKS=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$root/build-asan" "$@"
