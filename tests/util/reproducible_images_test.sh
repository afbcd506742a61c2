#!/usr/bin/env bash
# Two clean builds of one commit for the chip, each configured in a build directory of its own without
# SOURCE_DATE_EPOCH, give the same flashable images byte for byte (T60_APP and rfprobe, .bin and .hex), and
# the remote's carries the last commit's time in its version text. The ELF files differ only in their debug
# information, which names the build directory.
#
#   reproducible_images_test.sh SOURCE_DIR
set -euo pipefail
src=$1
if ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    echo "not a git checkout: the stamp is the moment of configuring"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH
# The commit the builds take their time from: read before they start, in case a new one comes meanwhile.
expected=$(TZ=UTC git -C "$src" log -1 --date=format-local:'%H:%M:%S' --format=%cd)
images="firmware/T60_APP/T60_APP.bin firmware/T60_APP/T60_APP.hex firmware/rfprobe/rfprobe.bin firmware/rfprobe/rfprobe.hex"
for b in one two; do
    cmake -S "$src" -B "$work/$b" -G Ninja --toolchain "$src/cmake/arm-none-eabi.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DT60_TARGET=stm32 >"$work/$b.log" 2>&1 || { cat "$work/$b.log"; exit 1; }
    cmake --build "$work/$b" --target T60_APP rfprobe >>"$work/$b.log" 2>&1 || { cat "$work/$b.log"; exit 1; }
    grep "Build stamp" "$work/$b.log"
done
for image in $images; do
    cmp "$work/one/$image" "$work/two/$image"
done
# Through a file: grep -q leaving a pipe early would fail the pipeline under pipefail.
strings "$work/one/firmware/T60_APP/T60_APP.bin" >"$work/strings.txt"
grep -q "$expected" "$work/strings.txt" || { echo "no build time $expected in the image"; exit 1; }
echo "two clean builds give the same images byte for byte ($images), stamped with the last commit's time $expected"
