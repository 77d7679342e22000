// Texture wrappers handed out by the resource manager. The manager owns them: AddRef
// and Release count nothing, and a texture goes back through FreeTexture.
#ifndef GANTRY_IGLTEXTURE_H
#define GANTRY_IGLTEXTURE_H

#include "Records.h"
#include "Unknown.h"

class IGLTexture : public IUnknown {
public:
    // Uploads a whole image of the texture's size; rowBytes 0 means tightly packed,
    // negative means rows stored bottom-up.
    virtual bool SetData(PixelFormat format, void* data, int rowBytes) = 0;
    virtual bool SetFilter(int filter) = 0;
    virtual bool SetWrapping(int wrapping) = 0;
    virtual unsigned int InternalFormat() = 0;
    virtual int Width() = 0;
    virtual int Height() = 0;
    virtual bool isValid() = 0;
};

class IGLTexture2 : public IGLTexture {
public:
    virtual unsigned int getTextureID() = 0;
};

#endif
