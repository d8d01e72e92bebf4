#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when
# dpkg says they are missing. Usage: scripts/deps.sh run|test|deb|zip|bench
# The apt output goes to build/deps.log; on failure its tail is shown.
set -eu
mode=${1:-test}
raiz=$(cd "$(dirname "$0")/.." && pwd)

# What each mode needs. The toolchain file names the same mingw compiler.
case "$mode" in
  zip) pkgs=(cmake make g++-mingw-w64-x86-64-win32) ;;
  *) pkgs=(cmake g++ make libmnl-dev iputils-ping) ;;
esac
# The .deb alone: cpack reads the program's libraries with these.
if [ "$mode" = deb ]; then pkgs+=(dpkg-dev file); fi
if [ "$mode" = test ] || [ "$mode" = bench ]; then
  pkgs+=(libgtest-dev python3 iproute2 nftables tmux procps clang clang-format
    libclang-rt-14-dev g++-mingw-w64-x86-64-win32 wine64 dpkg-dev file lintian
    unzip groff-base)
fi
# fping is the benchmark's peer, nothing of the program's.
if [ "$mode" = bench ]; then pkgs+=(fping); fi

falta=()
for p in "${pkgs[@]}"; do
  estado=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$estado" = installed ] || falta+=("$p")
done
[ ${#falta[@]} -eq 0 ] && exit 0

sudo=
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "diagred: faltan paquetes; instálelos como root con: apt-get install ${falta[*]}" >&2
    exit 1
  fi
  sudo=sudo
fi

mkdir -p "$raiz/build"
log="$raiz/build/deps.log"
echo "Instalando ${falta[*]} (registro en build/deps.log)" >&2
export DEBIAN_FRONTEND=noninteractive
if ! { $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${falta[@]}"; } \
  >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "diagred: no se han podido instalar los paquetes; vea build/deps.log" >&2
  exit 1
fi
