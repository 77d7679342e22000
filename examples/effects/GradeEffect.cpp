/*
 * Grades the source in a single draw into a new texture of the same size and format. At turns the
 * phase into a full parameter set, and Render passes that set to the program as uniforms before
 * drawing the quad. Without a program Render returns before it asks for a texture; later failures
 * run through the common cleanup, which gives the program back and frees the target.
 */
#include "GradeEffect.h"

#include "EncodedProgram.h"
#include "encoded/grade_frag.h"
#include "encoded/quad_vert.h"

#include <GL/gl.h>

#include <cmath>

namespace {

const EncodedText kVertex = {kQuadVert, kQuadVertLength, kQuadVertDecodedLength, kQuadVertCheck};
const EncodedText kFragment = {kGradeFrag, kGradeFragLength, kGradeFragDecodedLength, kGradeFragCheck};
const double kTwoPi = 6.283185307179586;

} // namespace

GradeEffect::Params GradeEffect::At(double phase) {
    const double turn = kTwoPi * phase;
    Params p;
    const float lift[3] = {0.02f, 0.01f, 0.04f};
    const float gamma[3] = {1.1f, 1.05f, 0.95f};
    for (int c = 0; c < 3; ++c) {
        p.lift[c] = lift[c];
        p.gamma[c] = gamma[c];
        // The channels are a third of a turn apart, so their gains always average 1.05. At phase 0
        // red gets 1.13 while green and blue get 1.01.
        p.gain[c] = static_cast<float>(1.05 + 0.08 * std::cos(turn + c * kTwoPi / 3.0));
    }
    p.saturation = 1.15f;
    p.center[0] = 0.5f;
    p.center[1] = 0.5f;
    p.inner = 0.35f;
    p.outer = 0.95f;
    // Swings between 0.45 and 0.75, with the peak at phase 0.25.
    p.amount = static_cast<float>(0.6 + 0.15 * std::sin(turn));
    return p;
}

bool GradeEffect::Render(const EffectFrame& frame, TextureParams& result) {
    result = TextureParams();
    IResourceManagerGLCreateTextureEx* manager = frame.manager;
    const TextureParams& source = frame.source;
    IGLShader* shader = CreateEncodedProgram(manager, frame.context, kVertex, kFragment);
    if (!shader) return false;
    TextureParams target = manager->CreateTexture(frame.context, 0, source.nWidth, source.nHeight,
                                                  source.eFormat, 0, 0, false, 0);

    bool ok = target.pTexture && manager->SetRenderTarget(frame.context, &target, 0, false, false);
    if (ok) {
        const Params p = At(frame.phase);
        glViewport(0, 0, target.nWidth, target.nHeight);
        frame.context->BindShader(shader);
        // A failed texture binding does not stop the uniform calls below; it only suppresses the
        // draw and sends the target back to the manager.
        ok = shader->SetTex2D("uSource", source.pTexture);
        shader->SetFloat3("uLift", p.lift[0], p.lift[1], p.lift[2]);
        shader->SetFloat3("uGamma", p.gamma[0], p.gamma[1], p.gamma[2]);
        shader->SetFloat3("uGain", p.gain[0], p.gain[1], p.gain[2]);
        shader->SetFloat1("uSaturation", p.saturation);
        shader->SetFloat2("uCenter", p.center[0], p.center[1]);
        shader->SetFloat1("uAspect", static_cast<float>(source.nWidth) / static_cast<float>(source.nHeight));
        shader->SetFloat1("uInner", p.inner);
        shader->SetFloat1("uOuter", p.outer);
        shader->SetFloat1("uAmount", p.amount);
        if (ok) quad.Draw(frame.context->ARB());
    }

    manager->FreeShader(shader);
    if (ok)
        result = target;
    else
        manager->FreeTexture(target);
    return ok;
}
