// A two-pass Gaussian blur: across into a pooled intermediate texture, then down into
// the result. The radius is the effect's parameter; the host animates it per frame.
#ifndef GANTRY_EXAMPLES_BLUREFFECT_H
#define GANTRY_EXAMPLES_BLUREFFECT_H

#include "Effect.h"
#include "FrameQuad.h"

class BlurEffect : public Effect {
public:
    static const int kMaxRadius = 32;

    // The weights are exp(-i * i / (2 * sigma * sigma)) for i in -radius .. radius,
    // divided by their sum.
    struct Params {
        int radius;
        float sigma;
    };
    // The radius swings between baseRadius / 3 and 5 * baseRadius / 3 over the
    // animation, starting at baseRadius; sigma is half the radius.
    static Params At(double phase, int baseRadius);

    explicit BlurEffect(int baseRadius = 6);
    const char* Name() const { return "blur"; }
    bool Render(const EffectFrame& frame, TextureParams& result);

private:
    bool Pass(const EffectFrame& frame, IGLShader* shader, const TextureParams& from, const TextureParams& to,
              float stepX, float stepY, const Params& params);

    int nBaseRadius;
    FrameQuad quad;
};

#endif
