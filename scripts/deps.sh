#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Usage: scripts/deps.sh run|test
set -eu
mode=${1:-test}

pkgs=()
want() { # want PACKAGE [COMMAND-OR-FILE]
  local pkg=$1 probe=${2:-}
  if [ -n "$probe" ]; then
    if [ "${probe#/}" != "$probe" ]; then [ -e "$probe" ] && return 0
    else command -v "$probe" >/dev/null 2>&1 && return 0; fi
  else
    dpkg -s "$pkg" >/dev/null 2>&1 && return 0
  fi
  pkgs+=("$pkg")
}

want cmake cmake
want g++ g++
want make make
if [ "$mode" = test ]; then
  want libgtest-dev /usr/include/gtest/gtest.h
  want python3 python3
  want iputils-ping ping
  want iproute2 ip
  want nftables nft
  want tmux tmux
  want clang clang++
  want libclang-rt-14-dev
  want g++-mingw-w64-x86-64 x86_64-w64-mingw32-g++-posix
  want wine64 /usr/lib/wine/wine64
  want procps ps
fi

[ ${#pkgs[@]} -eq 0 ] && exit 0
echo "Instalando: ${pkgs[*]}" >&2
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${pkgs[@]}" >&2
