#!/usr/bin/env bash
# Installs every Debian/Ubuntu package the build, the tests and the demo need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  ccache clang libclang-rt-dev clang-format clang-tidy desktop-file-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libgl-dev fonts-dejavu-core
  libusb-1.0-0-dev umockdev libumockdev-dev
  libpcre2-dev libdtl-dev nlohmann-json3-dev
  openssh-client openssh-server
  xvfb xauth imagemagick
  dbus-daemon at-spi2-core python3-pyatspi xdotool
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
