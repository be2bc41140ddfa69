#!/usr/bin/env bash
# Installs every Debian package Tarvex 6 needs to build, test and benchmark.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  clang clang-format clang-tidy libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libfftw3-dev
  juce-modules-source lv2-dev lilv-utils
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libgl-dev libcurl4-gnutls-dev
  libflac-dev libvorbis-dev libogg-dev libgtk-3-dev libwebkit2gtk-4.0-dev
  xvfb xauth sox locales valgrind
  audacity # the Audacity test (ctest -L audacity): Audacity 3.2 under Xvfb with a window manager
  openbox # window manager on the virtual displays of the editor and Audacity tests (JUCE 7 windows need one)
  x11-utils # xprop: the editor tests wait until openbox manages the display
  imagemagick # import: screenshots of the editor's window on the virtual display
  xdotool # finds the Standalone's window and drives the hosted editor for the editor screenshot check
  xdg-utils # xdg-open: the tools menu opens the user manual with the desktop's default viewer
  pandoc # renders the user manual from docs/manual.md
  weasyprint # turns the manual's HTML into its PDF
)

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A decimal-comma locale for the locale tests of the number texts.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
fi
