// An author's GLSL fragment shader as an effect of gantry-render's chain. It renders like
// the sample effects: the program from CreateShader (asked for on every frame, compiled
// once), a texture of the source's size and format as render target, a quad over it.
//
// The shader gets uSource (the image), uSize (its size in pixels), uPhase (the animation
// phase) and vTexCoord from the host's vertex stage, and any uniform given with --set.
// Samplers other than uSource take PNG files, uploaded once into named textures that the
// manager keeps between frames.
#pragma once

#include "Effect.h"
#include "FrameQuad.h"
#include "RenderOptions.h"
#include "ShaderSource.h"
#include "UniformValues.h"

#include <string>
#include <vector>

class ShaderFileEffect : public Effect {
public:
    // Reads the file; false, with error set, when it cannot be used. With everyValueMine,
    // each setting must name a uniform of this shader (the chain's only shader effect).
    bool Load(const std::string& path, const std::vector<UniformSetting>& settings, bool everyValueMine,
              std::string& error);

    const char* Name() const { return sName.c_str(); }
    const char* Failure() const { return sFailure.c_str(); }
    bool Render(const EffectFrame& frame, TextureParams& result);

    // The uniforms of the program that --set names, in the order given; filled at the
    // first frame.
    const std::vector<UniformValue>& Values() const { return vValues; }

private:
    struct Image {
        std::string uniform;
        std::string cacheName;
        std::vector<uint8_t> pixels; // packed for the chain's format
        int width = 0;
        int height = 0;
    };

    IGLShader* CreateProgram(const EffectFrame& frame);
    // At the first frame: --set against the program's table, images read.
    bool Prepare(IGLShader* shader, PixelFormat format);
    bool SetInputs(const EffectFrame& frame, IGLShader* shader, std::vector<TextureParams>& images);

    ShaderSource source;
    std::string sName;
    std::vector<UniformSetting> vSettings;
    std::vector<UniformValue> vValues;
    std::vector<Image> vImages;
    bool bPrepared = false;
    bool bEveryValueMine = true;
    std::string sFailure;
    FrameQuad quad;
};
