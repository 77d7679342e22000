/*
 * Drives a chain of effects over one frame at a time, inside a GL context obtained from the
 * manager. Begin and End bracket the session; between them RenderFrame acquires a context, lets
 * RunChain upload, render and read back, and then returns the context. The mode decides what
 * acquiring means: a shared context that is locked and made current, or the host's own context on
 * loan. Both paths finish with the host context current.
 */
#include "RenderSession.h"

#include "PixelPacking.h"

RenderSession::RenderSession(IResourceManagerGLCreateTextureEx* manager, CGLContextObj host, Mode mode,
                             const std::vector<Effect*>& chain)
    : pManager(manager), pHost(host), eMode(mode), vChain(chain) {}

// The manager and the host context must outlive the session, because End may still call into both
// from here.
RenderSession::~RenderSession() {
    End();
}

bool RenderSession::Begin(std::string& error) {
    if (eMode == Mode::Shared) return true;
    // Counted even when the library cannot initialise the context: End balances it.
    bStarted = true;
    if (!pManager->StartUsingExternalContext(GLContext{pHost})) {
        error = "the library cannot use the host's GL context as an external context";
        return false;
    }
    return true;
}

// Clearing bStarted makes a second call do nothing, so an explicit End followed by the destructor
// withdraws the context once. Shared mode never sets the flag.
void RenderSession::End() {
    if (!bStarted) return;
    pManager->FinishUsingExternalContext(GLContext{pHost});
    bStarted = false;
}

IGLContext* RenderSession::AcquireContext(std::string& error) {
    if (eMode == Mode::External) {
        IGLContext* context = pManager->GetExternalContext(GLContext{pHost});
        if (!context) {
            // The start that GetExternalContext counted is balanced here; the host's own
            // start stays until End.
            pManager->FinishUsingExternalContext(GLContext{pHost});
            CGLSetCurrentContext(pHost);
            error = "the library cannot lend the host's GL context (GetExternalContext failed)";
        }
        return context;
    }
    // The lock first, then current: the order every thread of a host keeps.
    IGLContext* context = pManager->GetSharedContext(GLContext{pHost});
    if (context) {
        pManager->LockByContext(*context->Context());
        context->MakeCurrent();
        // Whether MakeCurrent worked is judged by asking CGL which context is current. On a
        // mismatch both the lock and the reference are given up, since the caller gets null and
        // will not call ReturnContext.
        if (CGLGetCurrentContext() == context->Context()->cglContext) return context;
        pManager->ReleaseSharedContext(context);
        pManager->UnlockByContext(*context->Context());
    }
    CGLSetCurrentContext(pHost);
    error = "the library cannot make a GL context shared with the host's";
    return nullptr;
}

void RenderSession::ReturnContext(IGLContext* context) {
    if (eMode == Mode::External) {
        pManager->ReleaseExternalContext(context);
        return;
    }
    pManager->ReleaseSharedContext(context); // leaves no context current here
    pManager->UnlockByContext(*context->Context());
    // Needed because the release left this thread without a context, while the host expects its
    // own after RenderFrame.
    CGLSetCurrentContext(pHost);
}

bool RenderSession::RenderFrame(const FramePixels& input, double phase, bool planes, FrameReadback& out,
                                std::string& error) {
    IGLContext* context = AcquireContext(error);
    if (!context) return false;
    const bool ok = RunChain(context, input, phase, planes, out, error);
    // Runs whether or not the chain succeeded, otherwise the lock or the loan would outlast the
    // frame. A failed AcquireContext has already undone its own steps.
    ReturnContext(context);
    return ok;
}

// Throughout, current is the one texture this method owns, and each way out frees it. With an
// empty chain the uploaded input is read straight back.
bool RenderSession::RunChain(IGLContext* context, const FramePixels& input, double phase, bool planes,
                             FrameReadback& out, std::string& error) {
    // A host's frame changes every time: no cache name, so the pixels are uploaded into
    // whichever idle texture of this size and format the pool hands out.
    FrameParams frame = {};
    frame.pData = const_cast<uint8_t*>(input.pixels.data());
    frame.nWidth = input.width;
    frame.nHeight = input.height;
    frame.nStride = 0;
    frame.eFormat = input.format;
    TextureParams current = pManager->CreateTexture(context, nullptr, &frame, nullptr);
    if (!current.pTexture || !current.pTexture->isValid()) {
        pManager->FreeTexture(current);
        error = "the library cannot make a texture of the input";
        return false;
    }

    for (Effect* effect : vChain) {
        const EffectFrame effectFrame = {pManager, context, current, phase};
        TextureParams next = {};
        const bool rendered = effect->Render(effectFrame, next);
        // The source is finished with on success and failure alike. After a failure next is not
        // freed here, so an effect must release its own target before returning false, as
        // ShaderFileEffect does.
        pManager->FreeTexture(current);
        if (!rendered) {
            const std::string why = effect->Failure();
            error = std::string("the effect ") + effect->Name() + " failed" + (why.empty() ? "" : ": " + why);
            return false;
        }
        current = next;
    }

    // The buffers follow the last texture, which an effect may have sized differently from the
    // input. The bytes per sample still come from the input's format, so effects must keep that
    // format.
    const int width = current.nWidth, height = current.nHeight;
    // A texture whose record claims a negative side gets empty buffers, and the read-back refuses it.
    const size_t pixels = RgbaImage::Extent(width) * RgbaImage::Extent(height);
    bool read = false;
    if (planes) {
        const size_t bytes = pixels * PixelPacking::BytesPerPlaneSample(input.format);
        for (auto& plane : out.planes)
            plane.resize(bytes);
        const int stride = width * static_cast<int>(PixelPacking::BytesPerPlaneSample(input.format));
        read =
            pManager->DumpTextureToPlanes(context, current, width, height, stride, out.planes[0].data(),
                                          out.planes[1].data(), out.planes[2].data(), out.planes[3].data());
    } else {
        const size_t pixel = PixelPacking::BytesPerPixel(input.format);
        out.pixels.resize(pixels * pixel);
        read = pManager->DumpTexture(context, current, width, height, width * static_cast<int>(pixel),
                                     out.pixels.data());
    }
    pManager->FreeTexture(current);
    if (!read) error = planes ? "DumpTextureToPlanes failed" : "DumpTexture failed";
    return read;
}
