// The host's side of rendering a chain of effects, frame by frame, in one of the two ways
// a host hands the library a GL context:
//
// - Shared: for every frame the host asks for the manager's context shared with its own
//   (GetSharedContext), makes it current, takes the per-context lock, renders, and gives
//   the context back (UnlockByContext, ReleaseSharedContext) before making its own
//   context current again.
// - External: the host announces its own context once (StartUsingExternalContext), lends
//   it for every frame (GetExternalContext / ReleaseExternalContext, which save and
//   restore its GL state) and withdraws it at the end (FinishUsingExternalContext).
//
// Each frame uploads the host's pixels into a texture, runs the effects in order, each on
// the previous one's result, reads the last result back and hands every texture back.
// Threads: one session is driven by the thread on which the host context is current.
#pragma once

#include "Effect.h"

#include <Gantry/Gantry.h>
#include <GantryPlatform/CGL.h>

#include <cstdint>
#include <string>
#include <vector>

// The pixels of one frame, in the layout of PixelPacking (rows from the top).
struct FramePixels {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    PixelFormat format = PF_BGRA8;
};

// The result of a frame: interleaved pixels, or the four channels apart.
struct FrameReadback {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> planes[4]; // red, green, blue, alpha
};

class RenderSession {
public:
    enum class Mode { Shared, External };

    // Borrows everything; effects run in the order given.
    RenderSession(IResourceManagerGLCreateTextureEx* manager, CGLContextObj host, Mode mode,
                  const std::vector<Effect*>& chain);
    ~RenderSession();

    // With the host context current. False, with error set, when the library refuses the
    // host's context.
    bool Begin(std::string& error);
    // Renders one frame at that animation phase (0 <= phase < 1). With planes, the
    // channels are read apart (DumpTextureToPlanes), else interleaved (DumpTexture). The
    // host context is current again afterwards, also on failure.
    bool RenderFrame(const FramePixels& input, double phase, bool planes, FrameReadback& out,
                     std::string& error);
    // Withdraws the host context (external mode); also done by the destructor.
    void End();

private:
    IGLContext* AcquireContext(std::string& error);
    void ReturnContext(IGLContext* context);
    bool RunChain(IGLContext* context, const FramePixels& input, double phase, bool planes,
                  FrameReadback& out, std::string& error);

    IResourceManagerGLCreateTextureEx* pManager;
    CGLContextObj pHost;
    Mode eMode;
    std::vector<Effect*> vChain;
    bool bStarted = false;
};
