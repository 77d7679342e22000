#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those that are missing.
#   scripts/install-deps.sh          what building and testing need
#   scripts/install-deps.sh --bench  and the benchmark peers (make bench asks for them)
#   scripts/install-deps.sh --i386   and the 32-bit x86 build's (make test-i386 asks for them)
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config binutils clang
  libclang-rt-14-dev llvm
  libegl-dev libgl-dev libglu1-mesa-dev libegl-mesa0 libgl1-mesa-dri libglx-mesa0
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libplist-dev libpng-dev
  python3
  locales
)
# Benchmark peers only: never a dependency of the library.
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(libmovit-dev)
fi
# The 32-bit x86 build: the multilib compilers and the :i386 packages of what the
# library and its tests link, from Debian's i386 multiarch.
i386=false
for arg in "$@"; do [[ "$arg" == --i386 ]] && i386=true; done
if $i386; then
  packages+=(g++-multilib)
  for p in libegl-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0 \
           libplist-dev libpng-dev libgtest-dev libgmock-dev; do
    packages+=("$p:i386")
  done
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if $i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
