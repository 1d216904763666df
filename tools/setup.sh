#!/usr/bin/env bash
# Installs every Debian package Tavrin needs to build, run, test and benchmark.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
# Progress and apt output go to standard error: the scripts that call this one keep standard output for results.
exec >&2

packages=(
  # Every package is named, also those a full Debian install brings anyway: a minimal system (debootstrap
  # --variant=minbase) has none of them, and this script installs without recommendations.
  # toolchain
  build-essential g++ cmake ninja-build pkg-config git
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-positioning-dev qt6-svg-dev qt6-multimedia-dev libgl-dev
  libcurl4-openssl-dev nlohmann-json3-dev libicu-dev libssl-dev
  libudev-dev libnl-3-dev libnl-genl-3-dev pci.ids
  # what the program uses at run time: the system's trusted certificates (HTTPS and SMTP over TLS verify
  # against them), the desktop's opener for links, and a font for the windows and the rendered pictures
  ca-certificates xdg-utils fonts-dejavu-core
  # tests, fuzzing, packaging checks and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev
  python3 python3-aiosmtpd python3-jsonschema python3-prometheus-client poppler-utils
  desktop-file-utils appstream man-db lintian dpkg-dev file bash-completion zsh
  openssl iproute2 util-linux xvfb xauth x11-utils lshw procps locales tzdata
  # the windows' tests on Wayland: a headless compositor and Qt's Wayland platform
  weston qt6-wayland
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# A German and an English UTF-8 locale let the tests exercise localised labels, numbers and dates.
missing_locales=()
for l in de_DE en_US; do
  locale -a 2>/dev/null | grep -qix "${l}.utf8" || missing_locales+=("$l")
done

# Only a machine that lacks something needs root: a prepared one lets any user build and test.
if { [ ${#missing[@]} -gt 0 ] || [ ${#missing_locales[@]} -gt 0 ]; } && [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: run as root to install: ${missing[*]} ${missing_locales[*]}" >&2
  exit 1
fi

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ${#missing_locales[@]} -gt 0 ]; then
  for l in "${missing_locales[@]}"; do
    if grep -q "^# *${l}.UTF-8 UTF-8" /etc/locale.gen; then
      sed -i "s/^# *${l}.UTF-8 UTF-8/${l}.UTF-8 UTF-8/" /etc/locale.gen
    elif ! grep -q "^${l}.UTF-8 UTF-8" /etc/locale.gen; then
      echo "${l}.UTF-8 UTF-8" >> /etc/locale.gen
    fi
  done
  locale-gen >/dev/null
fi
