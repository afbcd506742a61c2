#!/usr/bin/env bash
# Two clean builds of one commit for the chip, each configured in a build directory of its own without
# SOURCE_DATE_EPOCH, give the same product information block byte for byte: its object (which carries the
# build date and time of the version text) is compared. The whole image differs from it only in objects
# without a build stamp.
#
#   reproducible_stamp_test.sh SOURCE_DIR
set -euo pipefail
src=$1
if ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    echo "not a git checkout: the stamp is the moment of configuring"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH
object=firmware/Common/CMakeFiles/fw_common.dir/ConstCode.cpp.obj
for b in one two; do
    cmake -S "$src" -B "$work/$b" -G Ninja --toolchain "$src/cmake/arm-none-eabi.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DT60_TARGET=stm32 >"$work/$b.log" 2>&1 || { cat "$work/$b.log"; exit 1; }
    cmake --build "$work/$b" --target "$object" >>"$work/$b.log" 2>&1 || { cat "$work/$b.log"; exit 1; }
    grep "Build stamp" "$work/$b.log"
done
cmp "$work/one/$object" "$work/two/$object"
expected=$(TZ=UTC git -C "$src" log -1 --date=format-local:'%H:%M:%S' --format=%cd)
strings "$work/one/$object" | grep -q "$expected" || { echo "no build time $expected in the object"; exit 1; }
echo "the version object of two clean builds is byte for byte the same, stamped with the last commit's time $expected"
