// Handing objects and context wrappers back. Nothing is destroyed here: a handed-back
// object waits idle in its pool to be reused or evicted.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include <algorithm>
#include <cstring>

#include "Common/Logging/Logging.h"
#include "Common/OpenGLHelpers/CurrentContextCheck.h"
#include "Common/OpenGLHelpers/GLBuffer.h"
#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFrameBufferObject.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Common/OpenGLHelpers/GLQueryObject.h"
#include "Common/OpenGLHelpers/GLRenderBufferImage.h"
#include "Common/OpenGLHelpers/GLShader.h"
#include "Common/OpenGLHelpers/GLTexture.h"

bool ResourceManagerGL::FramebufferHoldsTexture(GLFrameBufferObject* fbo, unsigned int textureName) {
    return fbo && textureName != 0 && fbo->GetAttachmentType(GL_COLOR_ATTACHMENT0_EXT) == GL_TEXTURE_2D &&
           fbo->GetAttachedTexture(GL_COLOR_ATTACHMENT0_EXT) == textureName;
}

template <class Record, class Object>
bool ResourceManagerGL::ReleaseResource(std::vector<Record>& pool, Object* object) {
    if (!object) return true;
    CCritSectHolder lock(pManagerLock);
    // Only a wrapper that a record holds is followed to its holder; anything else is
    // marked nowhere, and the pass runs on behalf of the current context. So does the
    // hand-back of an orphaned object: its holder is retired and its context may be
    // destroyed, and a pass on its behalf would make that context current at the end.
    GLContextHolder* holder = nullptr;
    PoolIndex<Record>& index = IndexOf<Record>();
    const long place = index.PlaceOfObject(pool, object);
    if (place != PoolIndex<Record>::kNone) {
        Record& record = pool[static_cast<size_t>(place)];
        if (record.bInvalid) {
            // It holds no GL object: it goes now, so that nobody is ever handed it again.
            SubtractFromCacheSize(record.nResourceSize);
            delete record.pObject;
            index.Erase(pool, static_cast<size_t>(place), object);
        } else {
            record.nRef = 0;
            index.WentIdle(record, OperationTime(), OperationTime32());
            if (!record.bOrphaned) holder = object->GetHolder();
        }
    }
    ClearUnusedResources(holder);
    return true;
}

template bool ResourceManagerGL::ReleaseResource<TextureData, GLTexture>(std::vector<TextureData>&,
                                                                         GLTexture*);
template bool ResourceManagerGL::ReleaseResource<BufferData, GLBuffer>(std::vector<BufferData>&, GLBuffer*);
template bool ResourceManagerGL::ReleaseResource<ShaderData, GLShader>(std::vector<ShaderData>&, GLShader*);
template bool ResourceManagerGL::ReleaseResource<FBOData, GLFrameBufferObject>(std::vector<FBOData>&,
                                                                               GLFrameBufferObject*);
template bool
ResourceManagerGL::ReleaseResource<RenderBufferData, GLRenderBufferImage>(std::vector<RenderBufferData>&,
                                                                          GLRenderBufferImage*);
template bool
ResourceManagerGL::ReleaseResource<QueryObjectData, GLQueryObject>(std::vector<QueryObjectData>&,
                                                                   GLQueryObject*);

void ResourceManagerGL::FreeTexture(TextureParams& texture) {
    if (TryPooledTextureHandBack(texture)) return;
    CCritSectHolder lock(pManagerLock);
    // Only a texture the manager handed out is followed; the record is cleared all the same.
    auto wrapped = std::find_if(vWrappedTextures.begin(), vWrappedTextures.end(), [&](GLTexture* candidate) {
        return static_cast<IGLTexture2*>(candidate) == texture.pTexture;
    });
    GLTexture* object =
        wrapped != vWrappedTextures.end() ? *wrapped : PooledObject(vTextures, texture.pTexture);
    if (object) {
        GLContextHolder* holder = object->GetHolder();
        // GL calls for the texture go only to its own context, current here: a retired
        // holder's context is gone (or no longer lent to the library), and any other
        // context current here would get the calls instead. Asked only when there is GL
        // work to do: with dynamic logging off the shadow tells without GL whether a bound
        // framebuffer holds the texture (with it on, reading the shadow checks it in GL).
        const bool live = holder && !IsRetired(holder);
        int current = -1;
        auto inItsContext = [&] {
            if (current < 0) current = live && IsCurrentOnCallingThread(holder->GetContext()) ? 1 : 0;
            return current == 1;
        };
        if (live && (!g_bTurnOnDynamicLog || inItsContext())) {
            // A freed texture must not stay the target of a bound framebuffer.
            const bool separate = ManagerCaps().bEXT_framebuffer_blit;
            const unsigned int name = object->getTextureID();
            GLFrameBufferObject* draw =
                holder->GetFramebuffer(separate ? GL_DRAW_FRAMEBUFFER_EXT : GL_FRAMEBUFFER_EXT);
            if (FramebufferHoldsTexture(draw, name) && inItsContext()) FreeFBOAttachments(holder, draw);
            GLFrameBufferObject* read =
                holder->GetFramebuffer(separate ? GL_READ_FRAMEBUFFER_EXT : GL_FRAMEBUFFER_EXT);
            if (FramebufferHoldsTexture(read, name) && inItsContext()) FreeFBOAttachments(holder, read);
        }
        if (wrapped != vWrappedTextures.end()) {
            // The host's texture goes back with its own settings; it is never deleted.
            vWrappedTextures.erase(wrapped);
            if (inItsContext()) object->Free();
            delete object;
        } else {
            ReleaseResource(vTextures, object);
        }
    }
    std::memset(&texture, 0, sizeof(texture));
}

template <class Record, class Pointer>
bool ResourceManagerGL::HandBack(std::vector<Record>& pool, const Pointer* object) {
    if (!object) return true;
    CCritSectHolder lock(pManagerLock);
    if (auto* pooled = PooledObject(pool, object)) return ReleaseResource(pool, pooled);
    ClearUnusedResources(nullptr);
    return true;
}

bool ResourceManagerGL::FreeBuffer(IGLBuffer* buffer) {
    CCritSectHolder lock(pManagerLock);
    GLBuffer* object = PooledObject(vBuffers, buffer);
    if (object && object->GetHolder() && IsCurrentOnCallingThread(object->GetHolder()->GetContext()))
        object->ReleaseBinding();
    return HandBack(vBuffers, buffer);
}

bool ResourceManagerGL::FreeQuery(IGLQueryObject* query) {
    return HandBack(vQueries, query);
}

bool ResourceManagerGL::FreeShader(IGLShader* shader) {
    return HandBack(vShaders, shader);
}

void ResourceManagerGL::FreeFBO(GLContextHolder* /*holder*/, GLFrameBufferObject* fbo) {
    ReleaseResource(vFBOs, fbo);
}

void ResourceManagerGL::FreeRenderBuffer(GLRenderBufferImage* renderBuffer) {
    ReleaseResource(vRenderBuffers, renderBuffer);
}

bool ResourceManagerGL::FreeFBOAttachments(GLContextHolder* holder, GLFrameBufferObject* fbo) {
    if (!holder || !fbo) return false;
    CCritSectHolder lock(pManagerLock);
    ClearGLErrors();
    const GLenum attachments[] = {GL_COLOR_ATTACHMENT0_EXT, GL_DEPTH_ATTACHMENT_EXT};
    for (const GLenum attachment : attachments) {
        const unsigned int type = fbo->GetAttachmentType(attachment);
        if (type == GL_RENDERBUFFER_EXT) {
            // Detached before it goes back: the pass that the hand-back runs may delete it.
            GLRenderBufferImage* renderBuffer = fbo->GetAttachedRenderBuffer(attachment);
            fbo->AttachRenderBuffer(attachment, nullptr);
            ReleaseResource(vRenderBuffers, renderBuffer);
        } else if (type == GL_TEXTURE_2D) {
            // The texture belongs to its TextureParams; it is only detached.
            fbo->AttachTexture(attachment, 0);
        }
    }
    return CheckGLErrors();
}
