#!/bin/sh
# The minimal example built with pkg-config alone, against an installed Gantry:
#   examples/package/build-with-pkg-config.sh /opt/gantry build-minimal
# The encoder and the library's path come from gantry.pc too. CXX and CXXFLAGS are used
# when set.
set -e
prefix=$1
out=$2
examples=$(cd "$(dirname "$0")/.." && pwd)
export PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name gantry.pc | head -n 1)")"

encoder=$(pkg-config --variable=encoder gantry)
library=$(pkg-config --variable=library gantry)
libdir=$(pkg-config --variable=libdir gantry)

mkdir -p "$out/encoded"
"$encoder" --header --name kQuadVert -o "$out/encoded/quad_vert.h" "$examples/effects/shaders/quad.vert"
"$encoder" --header --name kInvertFrag -o "$out/encoded/invert_frag.h" "$examples/minimal/invert.frag"
${CXX:-c++} -std=c++11 $CXXFLAGS -I"$out" -DGANTRY_LIBRARY="\"$library\"" \
    "$examples/minimal/MinimalEffect.cpp" -o "$out/minimal-effect" \
    $(pkg-config --cflags --libs gantry) -lGL -ldl -Wl,-rpath,"$libdir"
"$out/minimal-effect"
