#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, when missing. Idempotent and quick when
# everything is present.
set -euo pipefail
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,/^set -/{/^#/s/^# \{0,1\}//p}' "$0"   # the comment above is the usage
    exit 0
fi

packages=(cmake ninja-build g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev
          gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib binutils-arm-none-eabi
          qemu-system-arm libunicorn-dev pkg-config rtl-433 libfreetype-dev libpng-dev fonts-roboto fonts-font-awesome
          clang libclang-rt-dev fonts-dejavu-core libgif-dev libsdl2-dev libsdl2-ttf-dev xvfb)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
