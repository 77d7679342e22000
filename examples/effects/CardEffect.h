// The image on a spinning card in 3D: a thin box drawn through GLMesh into a 4-sample
// colour buffer with depth, resolved into the result texture with DumpMultisampledRT.
#ifndef GANTRY_EXAMPLES_CARDEFFECT_H
#define GANTRY_EXAMPLES_CARDEFFECT_H

#include <Gantry/GLMesh.h>

#include "Effect.h"

class CardEffect : public Effect {
public:
    static const int kSamples = 4;
    // The card is the box |x| <= kHalfHeight * aspect, |y| <= kHalfHeight,
    // |z| <= kHalfDepth in model space, aspect being the image's width over height.
    static const float kHalfHeight;
    static const float kHalfDepth;
    // Opaque colour around the card.
    static const float kBackground[3];

    // The column-order matrix from model space to clip space at this phase; it puts the
    // top of the card (y > 0) towards row 0 of the target, the image's top row.
    static void ModelViewProjection(double phase, float aspect, float matrix[16]);
    // Replaces the mesh's contents with the card for that aspect: triangles with texture
    // coordinates and colours (the colour's alpha is how much of the image a face shows).
    static void BuildCardMesh(GLMesh& mesh, float aspect);

    CardEffect();
    const char* Name() const { return "card"; }
    bool Render(const EffectFrame& frame, TextureParams& result);

private:
    GLMesh mesh;
    float fMeshAspect;
};

#endif
