#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (warnings as errors, address and
# undefined-behaviour sanitizers) and runs every test without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
install_missing_packages
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTQ_TEST_BUILD=ON -DTQ_BUILD_TESTS=ON -DTQ_BUILD_BENCH=ON
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-test
ctest --output-on-failure -j "$(nproc)" --timeout 300
