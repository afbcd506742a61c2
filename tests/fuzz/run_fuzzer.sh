#!/usr/bin/env bash
# run_fuzzer.sh <fuzz target> <seconds> <seed corpus>: runs the target for a while in the current directory,
# starting from the committed seeds and the inputs it kept from earlier runs, and prints how many inputs it
# executed. Any fault (crash, sanitizer report, failed check, hang) fails with the fuzzer's report; the input
# that caused it is kept as crash-*, leak-* or timeout-* here.
set -euo pipefail
fuzzer=$1 seconds=$2 seeds=$3
name=$(basename "$fuzzer")
mkdir -p kept
if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 kept "$seeds" >fuzz.log 2>&1; then
    tail -n 60 fuzz.log
    echo "$name: FAULT (input kept in $(pwd))"
    exit 1
fi
inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' fuzz.log)
echo "$name: $inputs inputs executed in ${seconds} s, 0 faults"
