#!/usr/bin/env bash
# Installs what is missing and builds. (The replay of the bundled scene follows with the host.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKZ_TESTS=OFF
cmake --build build-release -j"$(nproc)"
echo "built into build-release/; the host that runs the application comes next"
