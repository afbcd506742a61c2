#!/usr/bin/env bash
# Builds everything (the virtual-board build with its tests and tools, and the STM32F412RE images with their
# size reports) and runs all tests; the supply-cut and soak runs, the fuzz targets' short runs and the
# benchmarks run last and print their figures, then the whole host suite runs again under the sanitizers.
set -euo pipefail
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,/^set -/{/^#/s/^# \{0,1\}//p}' "$0"   # the comment above is the usage
    exit 0
fi
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
cmake --preset stm32 >/dev/null
cmake --build --preset stm32 -j "$jobs"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs" -E '_bench$|_fuzz$|supply_cut|flash_faults|soak'

echo "== supply cuts, flash faults and soak"
log=build/host/reliability.log
reliability_status=0
ctest --preset host -j "$jobs" -R 'supply_cut|flash_faults|soak' -V >"$log" 2>&1 || reliability_status=$?
grep -E '^[0-9]+: [a-z0-9_]*(supply_cut|flash_faults|soak)[a-z_]*: ' "$log" | sed 's/^[0-9]*: //'
sed -nE 's/^[0-9]+: [a-z0-9_]*supply_cut[a-z_]*: ([0-9]+) supply cuts tried, ([0-9]+) passed$/\1 \2/p' "$log" |
  awk '{ tried += $1; passed += $2 } END { printf "supply cuts in all: %d tried, %d passed\n", tried, passed }'
grep -E 'tests passed|tests failed' "$log"
cat build/stm32/firmware/T60_APP/T60_APP.stack.txt

echo "== fuzzing (inputs executed per target)"
log=build/host/fuzz.log
fuzz_status=0
ctest --preset host -j "$jobs" -R '_fuzz$' -V >"$log" 2>&1 || fuzz_status=$?
grep -E '^[0-9]+: [a-z_]+_fuzz: ' "$log" | sed 's/^[0-9]*: //'
grep -E 'tests passed|tests failed' "$log"

echo "== benchmarks (figures per host second, measured on processor time)"
log=build/host/benchmarks.log
status=0
ctest --preset host -R '_bench$' -V >"$log" 2>&1 || status=$?
grep -E '^[0-9]+: BM_' "$log" | sed 's/^[0-9]*: //'
grep -E 'tests passed|tests failed' "$log"

sanitizer_status=0
scripts/test-asan.sh || sanitizer_status=$?
[ "$sanitizer_status" -eq 0 ] || exit "$sanitizer_status"
[ "$fuzz_status" -eq 0 ] || exit "$fuzz_status"
[ "$reliability_status" -eq 0 ] || exit "$reliability_status"
exit $status
