// GL_TEXTURE_2D texture with one level, made by the library (Init) or adopted from the
// host (InitExternal).
//
// Ownership: the resource manager owns the wrapper. A texture made by Init is deleted
// by Free; an adopted texture stays the host's: Free hands it back with the filter and
// wrap parameters it had when it was adopted and never deletes it.
// Threads: used only on the thread that has its holder's context current.
// Binding: the texture keeps the unit it was last bound on for as long as no other
// texture took that unit; all binds go through the holder's shadow, so binding a
// texture that is still bound, or setting an unchanged filter or wrap mode, costs no
// GL call.
#pragma once

#include <Gantry/IGLTexture.h>

#include "Common/OpenGLHelpers/GLResource.h"

class GLTexture : public IGLTexture2, public GLResource {
public:
    GLTexture();
    ~GLTexture() override;

    // IUnknown: answers IID_IUnknown, IID_GLTexture and IID_GLTexture2; counts nothing.
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    // IGLTexture
    bool SetData(PixelFormat format, void* data, int rowBytes) override;
    bool SetFilter(int filter) override;
    bool SetWrapping(int wrapping) override;
    unsigned int InternalFormat() override;
    int Width() override;
    int Height() override;
    bool isValid() override;

    // IGLTexture2
    unsigned int getTextureID() override;

    bool Free() override;

    // SetData, SetFilter and SetWrapping without the check that the context is current
    // here, for the manager, which has checked it.
    bool Upload(PixelFormat format, void* data, int rowBytes);
    bool ApplyFilter(int filter);
    bool ApplyWrapping(int wrapping);

    // Creates a new texture of that internal format and size, without contents, and
    // binds it on a free unit. False when the storage could not be allocated.
    bool Init(GLContextHolder* holder, unsigned int internalFormat, int width, int height);
    // Adopts a texture of the host; reads its size, format, filters and wrap modes.
    bool InitExternal(GLContextHolder* holder, unsigned int textureName);

    // Makes sure the texture is bound on some unit and returns that unit, or -1 without
    // a name or holder. The unit is made active only when a bind was needed.
    int Bind();
    // Bytes per texel of the internal format, 0 for a format the library does not use.
    int GetDepthSize();
    // Memory of level 0 in KiB (computed in 64 bits, saturated to the 32-bit range).
    unsigned int GetUsingMemorySize();

    bool IsExternal() const { return bExternal; }
    int GetStage() const { return nStage; }

private:
    // The holder shows the texture on nStage.
    bool IsBoundOnStage() const;
    // Binds name 0 on nStage when the texture is still there, freeing the unit.
    void ReleaseUnit();

    unsigned int nInternalFormat;
    int nWidth;
    int nHeight;
    int nStage;
    unsigned int nFilter;
    unsigned int nWrapping;
    bool bExternal;
    int nSavedMagFilter;
    int nSavedMinFilter;
    int nSavedWrapS;
    int nSavedWrapT;
};
