#!/usr/bin/env bash
# Installs what Korvane needs on Debian 12, with apt-get.
#   scripts/install-deps.sh build   what the build and the demo need
#   scripts/install-deps.sh test    the above, plus what the test suite needs
# Idempotent: packages already present are not touched and apt's lists are
# only refreshed when something is missing. Runs as root or through sudo.
set -euo pipefail

build_packages=(
  build-essential cmake pkg-config
  lv2-dev libfftw3-dev libfreetype-dev libglm-dev
  libx11-dev libxrandr-dev libgl-dev python3-glad
  fonts-dejavu-core
  # korvane, the JACK program
  libjack-jackd2-dev
  # the demo: a real host, a private JACK server, a display and a test signal
  jalv jackd2 xvfb x11-xserver-utils xauth imagemagick sox sndfile-tools xdotool x11-utils
  libgl1-mesa-dri libglx-mesa0
)
test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  liblilv-dev lilv-utils sordi
  libxtst-dev xdotool
  clang-14 libclang-rt-14-dev clang-format clang-tidy
  libseccomp-dev
  # the second end-to-end host: Ardour 7 and its Lua tool, which makes the sessions
  ardour
  # the Debian packages: their build, lintian, and lv2_validate on the installed bundle
  debhelper dpkg-dev lintian lv2-dev sordi lilv-utils
  # korvane through PipeWire's JACK layer (pw-jack), on a private PipeWire server
  pipewire pipewire-bin pipewire-jack
)

case "${1:-test}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
