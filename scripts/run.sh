#!/usr/bin/env bash
# Installs what is missing, builds Tesmor Quorrel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
install_missing_packages fonts-noto-color-emoji  # the licence text uses a few emoji
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQ_BUILD_TESTS=OFF
cmake --build build --target tesmor-quorrel
exec ./build/tesmor-quorrel "$@"
