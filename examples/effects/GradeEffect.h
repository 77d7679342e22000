// Colour grading with a vignette. Its uniforms are set on every frame, most of them to
// the values they already hold, which the program's uniform cache turns into no GL call.
#ifndef GANTRY_EXAMPLES_GRADEEFFECT_H
#define GANTRY_EXAMPLES_GRADEEFFECT_H

#include "Effect.h"
#include "FrameQuad.h"

class GradeEffect : public Effect {
public:
    // Per channel c: graded = clamp(gain * (c + lift * (1 - c)), 0, 1) ^ (1 / gamma);
    // then mixed with its Rec. 709 luma by saturation (0 grey, 1 unchanged); then
    // multiplied by 1 - amount * smoothstep(inner, outer, d), where d is the distance to
    // center (texture coordinates) with the horizontal part scaled by the aspect ratio.
    // Alpha passes through.
    struct Params {
        float lift[3];
        float gamma[3];
        float gain[3];
        float saturation;
        float center[2];
        float inner;
        float outer;
        float amount;
    };
    // A warm grade whose gain turns slowly through the hues while the vignette breathes.
    static Params At(double phase);

    const char* Name() const { return "grade"; }
    bool Render(const EffectFrame& frame, TextureParams& result);

private:
    FrameQuad quad;
};

#endif
