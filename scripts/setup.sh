#!/usr/bin/env bash
# Installs the Debian packages Velmoran builds, runs and tests with, when any are
# missing. As root it uses apt-get; otherwise sudo when it may, else it names them.
set -euo pipefail

packages=(build-essential cmake pkg-config libgtest-dev libzip-dev zlib1g-dev libncurses-dev lrzsz
          unzip zip tmux socat telnet rsh-client dpkg-dev lintian man-db clang
          libclang-rt-14-dev openssh-server openssh-client openbsd-inetd)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq || true
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: please install these Debian packages and run again:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
