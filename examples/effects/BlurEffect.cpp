/*
 * Blurs the source in two passes that share one program and one set of parameters, computed once
 * per frame from the phase. Render draws the source into an intermediate texture, then that
 * texture into a second one, and Pass does the GL work for each direction. Only the second texture
 * reaches the caller; the program and the intermediate go back to the manager whether or not the
 * passes succeed.
 */
#include "BlurEffect.h"

#include "EncodedProgram.h"
#include "encoded/blur_frag.h"
#include "encoded/quad_vert.h"

#include <GL/gl.h>

#include <cmath>

namespace {

const EncodedText kVertex = {kQuadVert, kQuadVertLength, kQuadVertDecodedLength, kQuadVertCheck};
const EncodedText kFragment = {kBlurFrag, kBlurFragLength, kBlurFragDecodedLength, kBlurFragCheck};
const double kTwoPi = 6.283185307179586;

} // namespace

BlurEffect::Params BlurEffect::At(double phase, int baseRadius) {
    Params p;
    const double radius = baseRadius * (1.0 + (2.0 / 3.0) * std::sin(kTwoPi * phase));
    p.radius = static_cast<int>(std::floor(radius + 0.5));
    // Keeps sigma at 0.5 or more, so the weight formula never divides by zero: baseRadius 1 at
    // phase 0.75 would otherwise round to 0.
    if (p.radius < 1) p.radius = 1;
    if (p.radius > kMaxRadius) p.radius = kMaxRadius;
    p.sigma = 0.5f * static_cast<float>(p.radius);
    return p;
}

BlurEffect::BlurEffect(int baseRadius) : nBaseRadius(baseRadius) {}

bool BlurEffect::Render(const EffectFrame& frame, TextureParams& result) {
    result = TextureParams();
    IResourceManagerGLCreateTextureEx* manager = frame.manager;
    const TextureParams& source = frame.source;
    IGLShader* shader = CreateEncodedProgram(manager, frame.context, kVertex, kFragment);
    if (!shader) return false;

    // Both textures come from the pool after the first frame: same context, size and
    // format, no cache name, and nothing to upload.
    TextureParams across = manager->CreateTexture(frame.context, 0, source.nWidth, source.nHeight,
                                                  source.eFormat, 0, 0, false, 0);
    TextureParams down = manager->CreateTexture(frame.context, 0, source.nWidth, source.nHeight,
                                                source.eFormat, 0, 0, false, 0);

    const Params params = At(frame.phase, nBaseRadius);
    // The order matters: nothing is drawn unless both textures exist, and across is read only
    // after the first pass has filled it. Each step is one texel along one axis, 1/640 for a width
    // of 640.
    const bool ok = across.pTexture && down.pTexture &&
                    Pass(frame, shader, source, across, 1.0f / static_cast<float>(source.nWidth), 0.0f, params) &&
                    Pass(frame, shader, across, down, 0.0f, 1.0f / static_cast<float>(source.nHeight), params);

    manager->FreeTexture(across);
    manager->FreeShader(shader);
    if (ok)
        result = down;
    else
        manager->FreeTexture(down);
    return ok;
}

bool BlurEffect::Pass(const EffectFrame& frame, IGLShader* shader, const TextureParams& from,
                      const TextureParams& to, float stepX, float stepY, const Params& params) {
    if (!frame.manager->SetRenderTarget(frame.context, &to, 0, false, false)) return false;
    glViewport(0, 0, to.nWidth, to.nHeight);
    frame.context->BindShader(shader);
    if (!shader->SetTex2D("uSource", from.pTexture)) return false;
    shader->SetFloat2("uStep", stepX, stepY);
    shader->SetInt1("uRadius", params.radius);
    shader->SetFloat1("uSigma", params.sigma);
    quad.Draw(frame.context->ARB());
    return true;
}
