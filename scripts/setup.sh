#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the program needs.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  # the lint scripts (python3) and the e2e tests' font checks (fc-list), named rather than left to
  # come with other packages
  python3 fontconfig
  # platform layer
  libxml2-dev libgtk-3-dev libwebkit2gtk-4.1-dev libasound2-dev libfontconfig-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-alsa gstreamer1.0-pulseaudio gstreamer1.0-gtk3
  libgif-dev libjpeg62-turbo-dev libsodium-dev
  # end-to-end tests: a virtual display and screenshots, and pgrep for the program's child processes
  xvfb xauth x11-apps imagemagick fonts-dejavu-core libx11-dev libxtst-dev libxdamage-dev procps
  # test sounds and codec benchmarks
  espeak-ng libespeak-ng-dev sox libfftw3-dev opus-tools speex time
  # voices of other synthesisers for the valuation library's quality benchmark
  flite festival festvox-ru
  # the demo course's intro video, made at staging
  gstreamer1.0-tools
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  echo "setup: all packages present"
  exit 0
fi

sudo_prefix=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: sudo is not installed; install them as root once, then run this again:" >&2
    echo "  su -c 'bash \"$(cd -P "$(dirname "$0")" && pwd)/setup.sh\"'" >&2
    exit 1
  fi
  sudo_prefix=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${sudo_prefix[@]}" apt-get update -qq
# Through env: sudo drops the caller's environment, and apt-get would ask debconf's questions.
"${sudo_prefix[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
