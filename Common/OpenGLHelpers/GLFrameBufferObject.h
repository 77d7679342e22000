// Framebuffer object with one colour and one depth attachment, used by the resource
// manager for render targets and read-back.
//
// Ownership: the resource manager owns the wrapper and everything attached to it;
// attachments are recorded, never owned. Free deletes the framebuffer and clears the
// holder's framebuffer shadows that still name it.
// Threads: used only on the thread that has its holder's context current.
// Guarantees: Init leaves the texture and framebuffer bindings as it found them;
// attaching what is already attached makes no GL call.
#pragma once

#include "Common/OpenGLHelpers/GLResource.h"

class GLRenderBufferImage;

class GLFrameBufferObject : public GLResource {
public:
    // What is attached at one attachment point.
    struct Attachment {
        unsigned int nType = 0;                       // 0, GL_TEXTURE_2D or GL_RENDERBUFFER_EXT
        unsigned int nTexture = 0;                    // texture name when nType is GL_TEXTURE_2D
        GLRenderBufferImage* pRenderBuffer = nullptr; // when nType is GL_RENDERBUFFER_EXT
    };

    GLFrameBufferObject();
    ~GLFrameBufferObject() override;

    bool Init(GLContextHolder* holder, int width, int height, bool bFloat);
    bool Free() override;

    // The target the object is bound to in the holder's shadow, 0 for none.
    unsigned int GetFBOTarget();
    unsigned int GetAttachmentType(unsigned int attachment);
    bool AttachTexture(unsigned int attachment, unsigned int texture);
    bool AttachRenderBuffer(unsigned int attachment, GLRenderBufferImage* renderBuffer);
    unsigned int GetAttachedTexture(unsigned int attachment);
    GLRenderBufferImage* GetAttachedRenderBuffer(unsigned int attachment);

    bool isFloat() { return bFloat; }
    int Width() { return nWidth; }
    int Height() { return nHeight; }

    // Same floating-point flag and size; attachments and samples are not compared.
    bool Compatible(GLFrameBufferObject* other);
    int SamplesCount();
    // Asks GL only while dynamic logging is on; true otherwise.
    bool CheckCompleatness();

private:
    Attachment* RecordFor(unsigned int attachment);
    bool Attach(unsigned int attachment, const Attachment& wanted);

    bool bFloat;
    int nWidth;
    int nHeight;
    Attachment colorAttachment;
    Attachment depthAttachment;
};
