/*
 * Builds a four-vertex strip once and reuses it for every draw; (corner + 1) / 2 maps positions -1
 * and 1 to coordinates 0 and 1.
 */
#include "FrameQuad.h"

#include <GL/gl.h>

FrameQuad::FrameQuad() {
    mesh.Begin(GL_TRIANGLE_STRIP, false, true, false, false);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        mesh.Texture((corners[i][0] + 1) / 2, (corners[i][1] + 1) / 2, 0, 1);
        mesh.Vertex(corners[i][0], corners[i][1], 0, 1);
    }
    mesh.End();
}

void FrameQuad::Draw(ARBHelperFields* arb) {
    mesh.Draw(-1, arb);
}
