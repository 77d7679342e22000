// The interface the sample host drives its effects through. An effect renders one frame
// from a source texture into a texture of its own, asking the resource manager for every
// GL object it needs and handing each back before it returns, so that the next frame
// finds them idle in the manager's pools.
//
// Threads: an effect is used by one thread at a time, the one that has frame.context
// current. It keeps no GL objects between frames, only client memory (meshes).
#ifndef GANTRY_EXAMPLES_EFFECT_H
#define GANTRY_EXAMPLES_EFFECT_H

#include <Gantry/Gantry.h>

// Everything an effect needs for one frame.
struct EffectFrame {
    IResourceManagerGLCreateTextureEx* manager;
    // A wrapper handed out by the manager (shared or external), current on this thread.
    IGLContext* context;
    // The image to process, owned by the caller. Row 0 of every texture is the top row
    // of the image.
    TextureParams source;
    // Position in the animation, from 0 (first frame) up to, not including, 1.
    double phase;
};

class Effect {
public:
    virtual ~Effect() {}
    virtual const char* Name() const = 0;
    // Renders into a texture of the source's size and format created from the manager.
    // On success the caller owns result and hands it back with FreeTexture; on failure
    // result is all zero and nothing is left handed out.
    virtual bool Render(const EffectFrame& frame, TextureParams& result) = 0;
    // Why the last Render failed, when the effect can say more than its name.
    virtual const char* Failure() const { return ""; }
};

#endif
