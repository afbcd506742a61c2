#!/usr/bin/env bash
# Builds the T60 firmware for the virtual board and runs it through a short tour (scenarios/tour.txt): switch
# on, light bar on, a few modes, switch off. Arguments, when given, replace the runner's options (see --help).
#
#   scripts/run.sh --window [options]   the remote in a desktop window instead, its memories kept in build/run
#   scripts/run.sh --image [options]    the same run with the chip image (the stm32 build's T60_APP.elf) on the
#                                       emulated Cortex-M4 instead of the natively built firmware
set -euo pipefail
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,/^set -/{/^#/s/^# \{0,1\}//p}' "$0"   # the comment above is the usage
    program="$(dirname "$0")/../build/host/firmware/T60_APP/T60_APP"
    if [ -x "$program" ]; then echo; "$program" --help; else echo "(the runner's options: T60_APP --help, once built)"; fi
    exit 0
fi
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" --target T60_APP
image=()
if [ "${1:-}" = "--image" ]; then
    shift
    cmake --preset stm32 >/dev/null
    cmake --build --preset stm32 -j "$(nproc)" --target T60_APP
    image=(--image build/stm32/firmware/T60_APP/T60_APP.elf)
fi
out=build/run
mkdir -p "$out"
args=(--script scenarios/tour.txt --serial-log "$out/serial.bin" --vcd "$out/pins.vcd" --trace PA15,PB10,PB8,PB9,PC9,PA9
      --nor "$out/nor.bin" --fram "$out/fram.bin" --rf-log "$out/rf.jsonl" --lcd-gif "$out/lcd.gif"
      --lcd-png "$out/lcd-end.png")
if [ "${1:-}" = "--window" ]; then
    shift
    exec build/host/firmware/T60_APP/T60_APP --window --nor "$out/nor.bin" --fram "$out/fram.bin" \
        --rf-log "$out/rf.jsonl" --serial-log "$out/serial.bin" ${image[@]+"${image[@]}"} "$@"
fi
[ $# -gt 0 ] && args=("$@")
args+=(${image[@]+"${image[@]}"})
echo "== board log"
build/host/firmware/T60_APP/T60_APP "${args[@]}"
if [ -f "$out/serial.bin" ]; then
    echo "== serial output ($out/serial.bin)"
    LC_ALL=C tr -c '\11\12\15\40-\176' '.' < "$out/serial.bin" | tr -d '\r'
    echo
fi
echo "== outputs in $out/: serial.bin (raw serial), pins.vcd (pin trace), nor.bin and fram.bin (memories), rf.jsonl"
echo "   (decoded frames), lcd.gif (the screen over the tour), screen.png (the last screen before the switch-off),"
echo "   lcd-end.png (the screen at the end)"
