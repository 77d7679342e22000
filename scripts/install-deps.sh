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

# Installed for the architecture asked for: "name:arch" for that one, a bare name for the
# machine's own (or an architecture-independent package). With i386 added, dpkg answers a bare
# name once per installed architecture, so each answer is checked by its architecture.
native=$(dpkg --print-architecture)
installed() {
  local name=$1 arch=$native
  [[ "$name" == *:* ]] && arch=${name##*:}
  dpkg-query -W -f='${Architecture} ${Status}\n' "$name" 2>/dev/null |
    grep -qE "^($arch|all) install ok installed$"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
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
