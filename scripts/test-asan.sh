#!/usr/bin/env bash
# Builds the virtual-board tree under AddressSanitizer and UndefinedBehaviorSanitizer (preset host-asan, in
# build/host-asan) and runs its tests, the benchmarks, the QEMU test and the chip-image tests (tests/image: the
# emulated core is slow enough without the sanitizers) excepted. scripts/test.sh ends
# with it; on its own it checks a change under the sanitizers without the rest of the test command.
set -euo pipefail
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,/^set -/{/^#/s/^# \{0,1\}//p}' "$0"   # the comment above is the usage
    exit 0
fi
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
cmake --preset host-asan >/dev/null
cmake --build --preset host-asan -j "$jobs"

echo "== sanitizers (address and undefined behaviour)"
log=build/host-asan/sanitizers.log
status=0
ctest --preset host-asan -j "$jobs" >"$log" 2>&1 || status=$?
grep -E 'tests passed|tests failed' "$log"
if [ "$status" -ne 0 ]; then
    sed -n '/^The following tests FAILED/,$p' "$log"
    echo "sanitizer reports and test output: $log"
fi
exit $status
