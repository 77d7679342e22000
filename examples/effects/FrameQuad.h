// A quad covering the whole render target, with texture coordinates from (0, 0) at the
// first pixel of row 0 to (1, 1) at the last pixel of the last row: drawn into a target
// of the source's size, every fragment samples the centre of its own source texel.
#ifndef GANTRY_EXAMPLES_FRAMEQUAD_H
#define GANTRY_EXAMPLES_FRAMEQUAD_H

#include <Gantry/GLMesh.h>

class FrameQuad {
public:
    FrameQuad();
    // Draws with the program in use; arb is the context's capability record.
    void Draw(ARBHelperFields* arb);

private:
    GLMesh mesh;
};

#endif
