#!/usr/bin/env bash
# Builds everything (the virtual-board build with its tests and tools, and the STM32F412RE images) and runs
# all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
cmake --preset stm32 >/dev/null
cmake --build --preset stm32 -j "$jobs"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"
